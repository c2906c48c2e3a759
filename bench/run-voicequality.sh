#!/usr/bin/env bash
# Quality of the suggested vocal-removal settings: mixes of a voice placed at a known level and
# phase difference over an accompaniment, each processed with (a) the defaults, (b) the settings
# the analysis suggests and (c) the best a grid search over the settings finds, side by side.
# Voices: the synthetic singer, and espeak-ng speech. Accompaniments: the synthetic wide one, and
# real recordings from Debian's drascula-music and asc-music packages (scripts/install-deps.sh).
# Accompaniment SI-SDR counts voice left behind and accompaniment lost alike; suppression is the
# voice's energy before over after. See bench/voicequality.cpp.
# The first table holds the mixes the suggestion's method was first tuned on; the second, other
# placements over other recordings. Both have been looked at while the method was chosen, so
# neither is a blind check: bench/run-heldout.sh keeps a validation set apart for that.
# Usage: bench/run-voicequality.sh [BUILD_DIR] [SECONDS]   (BUILD_DIR configured with -DHUSHWAVE_BUILD_BENCH=ON)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
seconds=${2:-40}
. "$here/lib.sh"
quality=$build/bench/voicequality
need_binary "$quality"
for tool in espeak-ng sox ffmpeg; do
  command -v "$tool" >/dev/null || { echo "needs $tool (scripts/install-deps.sh)" >&2; exit 1; }
done
drascula=/usr/share/scummvm/drascula/audio
asc=/usr/share/games/asc/music
[ -d "$drascula" ] && [ -d "$asc" ] || { echo "needs drascula-music and asc-music (scripts/install-deps.sh)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Speech, kept inside the vocal band (170 Hz … 9.5 kHz) as the singer is, so that what the band
# leaves out does not cap every column alike.
speak() {
  local file=$1 voice=$2 pitch=$3
  espeak-ng -v "$voice" -p "$pitch" -s 150 -w "$work/raw.wav" \
    "Every morning the town woke to the sound of bells, and the baker opened his shop before the sun
     rose over the hills. The children ran down the lane to the river, where the old boats lay in the
     reeds and the water moved slowly under the bridge. In the evening the lamps were lit one by one,
     the market closed, and the songs of the fishermen drifted up from the harbour until late at night.
     Nobody remembered when the custom began, but everyone knew the words and sang along."
  sox -q "$work/raw.wav" -r 44100 -b 16 -c 1 "$file" sinc 170-9500 gain -n -3
}
speak "$work/speech-f.wav" en-us+f3 60
speak "$work/speech-m.wav" en-gb+m3 70

# decode NAME SOURCE: a real recording as 44.1 kHz 16-bit stereo WAV.
decode() { ffmpeg -loglevel error -y -i "$2" -ar 44100 -ac 2 -c:a pcm_s16le "$work/$1.wav"; }
decode dr2 "$drascula/track2.ogg"
decode dr5 "$drascula/track5.ogg"
decode dr11 "$drascula/track11.ogg"
decode dr1 "$drascula/track1.ogg"
decode frontiers "$asc/frontiers.mp3"
decode wars "$asc/machine_wars.mp3"
decode strike "$asc/time_to_strike.mp3"
for t in 3 6 8 9 14 16 18; do decode "dr$t" "$drascula/track$t.ogg"; done

# label accompaniment voice pan-dB turn-degrees voice-dB
cases=(
  "singer/wide, 3 dB, 30°|wide:1|sung:1|3|30|0"
  "singer/wide, centre|wide:2|sung:2|0|0|0"
  "singer/wide, -4.5 dB, -50°|wide:3|sung:3|-4.5|-50|0"
  "speech/wide, 1.5 dB, 20°|wide:4|$work/speech-f.wav|1.5|20|0"
  "singer/drascula 2, 3 dB, 30°|$work/dr2.wav|sung:5|3|30|0"
  "speech/drascula 5, centre|$work/dr5.wav|$work/speech-m.wav|0|0|0"
  "singer/drascula 11, -2 dB, 45°|$work/dr11.wav|sung:7|-2|45|0"
  "speech/drascula 1, -6 dB, -10°|$work/dr1.wav|$work/speech-f.wav|-6|-10|3"
  "speech/asc frontiers, 2 dB, -20°|$work/frontiers.wav|$work/speech-m.wav|2|-20|0"
  "singer/asc machine wars, 0 dB, 60°|$work/wars.wav|sung:9|0|60|0"
  "singer/asc time to strike, 1 dB, 10°|$work/strike.wav|sung:11|1|10|-3"
  "speech/drascula 2, 0.5 dB, -5°|$work/dr2.wav|$work/speech-f.wav|0.5|-5|0"
)
checks=(
  "singer/drascula 3, centre|$work/dr3.wav|sung:13|0|0|0"
  "speech/drascula 9, -1 dB, 15°|$work/dr9.wav|$work/speech-m.wav|-1|15|0"
  "singer/drascula 14, 4 dB, -20°|$work/dr14.wav|sung:15|4|-20|0"
  "speech/asc machine wars, centre|$work/wars.wav|$work/speech-f.wav|0|0|-3"
  "singer/drascula 18, 0.5 dB, 0°|$work/dr18.wav|sung:17|0.5|0|0"
  "speech/drascula 6, -3 dB, -35°|$work/dr6.wav|$work/speech-f.wav|-3|-35|0"
  "singer/drascula 8, -0.5 dB, 5°|$work/dr8.wav|sung:19|-0.5|5|0"
  "speech/drascula 16, 1.5 dB, -25°|$work/dr16.wav|$work/speech-m.wav|1.5|-25|0"
  "singer/asc frontiers, centre|$work/frontiers.wav|sung:21|0|0|-2"
)

# table TITLE CASE…: one line per mix, then the worst differences.
table() {
  local title=$1 worst_grid=999 worst_defaults=999 c label acc voice pan turn level
  shift
  echo "$title"
  printf '%-36s | %-13s | %-13s %-29s | %-13s %-29s | %6s %6s | %s\n' "mix ($seconds s)" "defaults" \
    "suggested" "" "grid search" "" "s - g" "s - d" "voice found at"
  printf '%-36s | %6s %6s | %6s %6s %-29s | %6s %6s %-29s | %6s %6s |\n' "" SI-SDR supp SI-SDR supp settings \
    SI-SDR supp settings dB dB
  for c in "$@"; do
    IFS='|' read -r label acc voice pan turn level <<<"$c"
    IFS=$'\t' read -r dS dV sS sV sSet gS gV gSet found check secs <<<"$("$quality" "$acc" "$voice" "$pan" "$turn" "$level" "$seconds")"
    vsGrid=$(awk -v a="$sS" -v b="$gS" 'BEGIN { printf "%.2f", a - b }')
    vsDefaults=$(awk -v a="$sS" -v b="$dS" 'BEGIN { printf "%.2f", a - b }')
    worst_grid=$(awk -v a="$vsGrid" -v b="$worst_grid" 'BEGIN { print (a < b ? a : b) }')
    worst_defaults=$(awk -v a="$vsDefaults" -v b="$worst_defaults" 'BEGIN { print (a < b ? a : b) }')
    printf '%-36s | %6s %6s | %6s %6s %-29s | %6s %6s %-29s | %6s %6s | %s (engine check %s)\n' "$label" "$dS" "$dV" \
      "$sS" "$sV" "$sSet" "$gS" "$gV" "$gSet" "$vsGrid" "$vsDefaults" "$found" "$check"
  done
  echo "worst s - g: $worst_grid dB; worst s - d: $worst_defaults dB"
  echo
}
table "The benchmark's mixes" "${cases[@]}"
table "Check mixes: other placements and recordings" "${checks[@]}"
echo "SI-SDR in dB of the accompaniment in the result; supp = voice energy before / after, dB."
echo "settings: balance bar position p, phase correction c (degrees), amplitude tolerance A (dB),"
echo "phase tolerance P (degrees), frame length N. s - g: suggested minus grid search (target: within"
echo "-1.5 dB); s - d: suggested minus defaults (target: no worse than -0.5 dB)."
