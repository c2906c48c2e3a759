#!/usr/bin/env bash
# The key change's sound, side by side with SoundTouch's soundstretch and Rubber Band (its default
# engine and its finer one, -3) in the same run, every result measured by bench/keyquality.cpp:
# - pitch error at +7 and −7: a harmonic tone at 220 Hz, the result's fundamental against the
#   shifted one, in cents;
# - stereo image at +2, −3, +7 and −7: side/mid RMS (L−R against L+R) of the result over that of
#   the source (1.00 = kept; in brackets the result's own), on 20 s of a real recording (track 2 of
#   Debian's drascula-music, decoded by bench/decodetowave) and on a stereo test mix (a centre
#   tone, one on each side, a wide one); and the change of the recording's mono sum at +2, in dB;
# - aliasing at +7: 1 kHz and 16 kHz at equal level; the 16 kHz partial moves to 23.97 kHz, above
#   the Nyquist frequency, and what folds back near 20.1 kHz is given against the moved 1 kHz
#   partial, in dB (lower is better);
# - time: a minute of the recording at +2, median wall and processor (user + system) time of RUNS,
#   and their ratios to soundstretch's (on a shared machine processor time is the less disturbed
#   figure; bench/run-keychange.sh is the speed benchmark proper).
# hushwave-cli runs in key-change-only mode without normalisation, as its default method and, when
# the CLI accepts --classic-key, as the classic one too. Ends with the results as a markdown table.
# Usage: bench/run-keyquality.sh [BUILD_DIR] [CLI] [RUNS]
#        (BUILD_DIR configured with -DHUSHWAVE_BUILD_BENCH=ON; CLI default BUILD_DIR/cli/hushwave-cli,
#        any build of it; RUNS default 3)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
cli=${2:-$build/cli/hushwave-cli}
runs=${3:-3}
. "$here/lib.sh"
quality=$build/bench/keyquality
need_binary "$quality"
need_binary "$build/bench/decodetowave"
[ -x "$cli" ] || { echo "no $cli" >&2; exit 1; }
for tool in soundstretch rubberband sox; do
  command -v "$tool" >/dev/null || { echo "needs $tool (scripts/install-deps.sh)" >&2; exit 1; }
done
recording=/usr/share/scummvm/drascula/audio/track2.ogg
[ -f "$recording" ] || { echo "needs drascula-music (scripts/install-deps.sh)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

methods=(hushwave)
if "$cli" --help 2>&1 | grep -q -- '--classic-key'; then methods+=(classic); fi
methods+=(soundstretch rubberband rubberband3)
declare -A title=([hushwave]="hushwave" [classic]="hushwave --classic-key" [soundstretch]="soundstretch"
  [rubberband]="rubberband" [rubberband3]="rubberband -3")

# shift_command METHOD IN SHIFT: sets CMD to the command that shifts IN by SHIFT semitones and
# RESULT to the file it writes.
shift_command() {
  local method=$1 in=$2 shift=$3 stem
  stem=$(basename "$in" .wav)
  mkdir -p "$work/out"
  case $method in
    hushwave | classic)
      local extra=()
      [ "$method" = classic ] && extra=(--classic-key)
      CMD=("$cli" -q -m key -k "$shift" --no-normalize "${extra[@]}" -o "$work/out" "$in")
      RESULT=$work/out/${stem}_trs_$( ((shift > 0)) && echo s || echo f)${shift#-}.wav
      ;;
    soundstretch) RESULT=$work/out/$stem-st.wav CMD=(soundstretch "$in" "$RESULT" "-pitch=$shift") ;;
    rubberband) RESULT=$work/out/$stem-rb.wav CMD=(rubberband -p "$shift" "$in" "$RESULT") ;;
    rubberband3) RESULT=$work/out/$stem-rb3.wav CMD=(rubberband -3 -p "$shift" "$in" "$RESULT") ;;
  esac
}

# shifted METHOD IN SHIFT: runs the method once; RESULT names what it wrote.
shifted() {
  shift_command "$@"
  rm -f "$RESULT"
  "${CMD[@]}" >/dev/null 2>&1 || { echo "${title[$1]} failed on $2 at $3" >&2; exit 1; }
}

echo "Test signals and the recording" >&2
"$quality" tone "$work/tone.wav" 220 10
"$quality" twotone "$work/twotone.wav" 10
"$quality" stereo "$work/mix.wav" 20
"$build/bench/decodetowave" "$recording" "$work/decoded.wav"
sox -D "$work/decoded.wav" -b 16 "$work/minute.wav" trim 30 60
sox "$work/minute.wav" "$work/recording.wav" trim 0 20
rm -f "$work/decoded.wav"
# measured WHAT ARGS...: keyquality's figures for WHAT, in the array FIGURES; stops the script on
# a failure.
measured() {
  local out
  out=$("$quality" "$@")
  read -r -a FIGURES <<<"$out"
}
measured image "$work/recording.wav" "$work/recording.wav"
rec_source=${FIGURES[0]}
measured image "$work/mix.wav" "$work/mix.wav"
mix_source=${FIGURES[0]}

# signed N: N with its sign, a minus sign (U+2212) below 0.
signed() { if (($1 < 0)); then echo "−${1#-}"; else echo "+$1"; fi; }

declare -A cell
rows=()
row() { rows+=("$1"); }
row "pitch error at +7, cents"
row "pitch error at −7, cents"
for s in 2 -3 7 -7; do row "side/mid kept, recording $(signed "$s") (source $rec_source)"; done
row "mono sum, recording +2, dB"
for s in 2 -3 7 -7; do row "side/mid kept, test mix $(signed "$s") (source $mix_source)"; done
row "alias at +7, dB"
row "wall time, 1 min +2, s (× soundstretch)"
row "processor time, 1 min +2, s (× soundstretch)"

for m in "${methods[@]}"; do
  echo "${title[$m]}" >&2
  for s in 7 -7; do
    shifted "$m" "$work/tone.wav" "$s"
    measured pitch "$RESULT" 220 "$s"
    cell[$m,pitch error at $(signed "$s"), cents]=${FIGURES[1]}
  done
  for s in 2 -3 7 -7; do
    label=$(signed "$s")
    shifted "$m" "$work/recording.wav" "$s"
    measured image "$work/recording.wav" "$RESULT"
    cell[$m,side/mid kept, recording $label (source $rec_source)]="${FIGURES[2]} (${FIGURES[1]})"
    [ "$s" != 2 ] || cell[$m,mono sum, recording +2, dB]=${FIGURES[3]}
    shifted "$m" "$work/mix.wav" "$s"
    measured image "$work/mix.wav" "$RESULT"
    cell[$m,side/mid kept, test mix $label (source $mix_source)]="${FIGURES[2]} (${FIGURES[1]})"
  done
  shifted "$m" "$work/twotone.wav" 7
  measured alias "$RESULT" 7
  cell[$m,alias at +7, dB]=${FIGURES[1]}
  shift_command "$m" "$work/minute.wav" 2
  for ((k = 0; k < runs; k++)); do run "time-$m" "${CMD[@]}" 2>/dev/null; done
done
for m in "${methods[@]}"; do
  for c in 1 2; do
    mine=$(median "$c" "time-$m") theirs=$(median "$c" time-soundstretch)
    what=$( ((c == 1)) && echo wall || echo processor)
    cell[$m,$what time, 1 min +2, s (× soundstretch)]=$(printf '%.2f (%s)' "$mine" "$(ratio "$mine" "$theirs")")
  done
done

echo
classic_note="it has no --classic-key"
if [[ " ${methods[*]} " == *" classic "* ]]; then classic_note="it has --classic-key"; fi
echo "Key change quality, $cli ($classic_note), time the median of $runs runs"
echo
line="| |"
rule="|---|"
for m in "${methods[@]}"; do
  line+=" ${title[$m]} |"
  rule+="---|"
done
echo "$line"
echo "$rule"
for r in "${rows[@]}"; do
  line="| $r |"
  for m in "${methods[@]}"; do line+=" ${cell[$m,$r]} |"; done
  echo "$line"
done
