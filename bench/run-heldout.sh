#!/usr/bin/env bash
# Held-out check of the suggested vocal-removal settings. A generator draws mixes from the parts a
# user's songs have, with a fixed seed, and deals them into a tuning set and a validation set; each
# mix is processed with the defaults, with the suggestion (--auto) and with the best settings a grid
# search finds (bench/voicequality.cpp measures all three exactly against the mix's stems).
#
#   voices          espeak-ng speech in four voices; the synthetic singer with vibrato and without;
#                   a third of them with a reverberant tail spread across the field
#   positions       a third exactly centred; the rest 0.5 … 6 dB to either side, half of those with
#                   one channel turned 5 … 60°, and one in five with the right channel 1 … 3 samples
#                   late
#   accompaniments  the synthetic band with any of a centred bass, a kick and pads; the synthetic
#                   wide accompaniment; excerpts of the recordings in drascula-music and asc-music
#   levels          the voice −6 … +6 dB against the accompaniment
#
# The tuning set is for choosing the suggestion's rules; the validation set is looked at only once
# the rules are fixed. By default the script prints the validation set's table: per kind of mix the
# median, 10th percentile and worst of suggested − defaults and suggested − grid, and the shares
# of mixes that reach the targets. Grid results and scores are cached (keyed by the mix and the
# settings), so a rerun after a change to the suggestion costs the analysis and the new settings'
# scores only.
#
# Usage: bench/run-heldout.sh [BUILD_DIR] [validation|tuning] [JOBS] [--list]
#   BUILD_DIR configured with -DHUSHWAVE_BUILD_BENCH=ON; JOBS mixes at once (default 2);
#   --list prints the mixes of the set and stops. The cache lives in $HUSHWAVE_BENCH_CACHE
#   (default ~/.cache/hushwave-bench); delete it to measure from scratch.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
which_set=${2:-validation}
jobs=${3:-2}
list_only=${4:-}
. "$here/lib.sh"
quality=$build/bench/voicequality
need_binary "$quality"
case $which_set in validation | tuning) ;; *) echo "the set is validation or tuning" >&2; exit 2 ;; esac
for tool in espeak-ng sox ffmpeg soxi; do
  command -v "$tool" >/dev/null || { echo "needs $tool (scripts/install-deps.sh)" >&2; exit 1; }
done
drascula=/usr/share/scummvm/drascula/audio
asc=/usr/share/games/asc/music
[ -d "$drascula" ] && [ -d "$asc" ] || { echo "needs drascula-music and asc-music (scripts/install-deps.sh)" >&2; exit 1; }

seconds=8       # each mix
mixes=224       # dealt into two sets of 112
seed=2718       # draws the mixes
deal_seed=1414  # deals them into the sets
grid_frames="4096 16384"
cache=${HUSHWAVE_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/hushwave-bench}
sources=$cache/sources
mkdir -p "$sources"

# The recordings as 44.1 kHz 16-bit stereo WAV, and their lengths.
recordings=()
for f in "$drascula"/track*.ogg "$asc"/*.mp3; do
  name=$(basename "${f%.*}")
  [ -s "$sources/$name.wav" ] ||
    ffmpeg -loglevel error -y -i "$f" -ar 44100 -ac 2 -c:a pcm_s16le "$sources/$name.wav"
  recordings+=("$name")
done

# Speech kept inside the vocal band (170 Hz … 9.5 kHz), as the singer is.
speech_text="Every morning the town woke to the sound of bells, and the baker opened his shop before the
sun rose over the hills. The children ran down the lane to the river, where the old boats lay in the
reeds and the water moved slowly under the bridge. In the evening the lamps were lit one by one, the
market closed, and the songs of the fishermen drifted up from the harbour until late at night. Nobody
remembered when the custom began, but everyone knew the words and sang along. When winter came the
river froze, the boats were pulled onto the bank, and the people gathered in the hall to tell the old
stories again, each a little differently from the year before, so that nobody could say which was true."
voices=("en-us+f3 60" "en-gb+m3 70" "en+m1 40" "en-us+f2 80")
for k in "${!voices[@]}"; do
  read -r v pitch <<<"${voices[$k]}"
  if [ ! -s "$sources/speech$k.wav" ]; then
    espeak-ng -v "$v" -p "$pitch" -s 155 -w "$sources/speech-raw.wav" "$speech_text"
    sox -q "$sources/speech-raw.wav" -r 44100 -b 16 -c 1 "$sources/speech$k.wav" sinc 170-9500 gain -n -3
    rm -f "$sources/speech-raw.wav"
  fi
done
lengths=$(for name in "${recordings[@]}"; do printf '%s %s\n' "$name" "$(soxi -D "$sources/$name.wav")"; done
  for k in "${!voices[@]}"; do printf 'speech%s %s\n' "$k" "$(soxi -D "$sources/speech$k.wav")"; done)

# The mixes, one a line: id|set|kind|accompaniment|voice|pan|turn|voice dB|delay|reverb dB. The
# draws use their own generator (Park and Miller's), so every awk gives the same mixes.
draw_mixes() {
  awk -v seed="$seed" -v deal="$deal_seed" -v n="$mixes" -v secs="$seconds" -v src="$sources" \
    -v recs="${recordings[*]}" -v speakers="${#voices[@]}" -v lengths="$lengths" '
    function rnd() { state = (state * 16807) % 2147483647; return state / 2147483647 }
    function pick(k) { return int(rnd() * k) % k }
    function start(name,   s) { s = rnd() * (len[name] - secs); return s > 0 ? s : 0 }
    BEGIN {
      nrec = split(recs, rec, " ")
      nl = split(lengths, lines, "\n")
      for (i = 1; i <= nl; i++) { split(lines[i], f, " "); len[f[1]] = f[2] }
      state = seed
      for (i = 1; i <= n; i++) {
        # The voice.
        v = rnd()
        if (v < 0.4) { k = pick(speakers); voice[i] = sprintf("%s/speech%d.wav@%.2f", src, k, start("speech" k)); vk = "speech" }
        else if (v < 0.7) { voice[i] = "sung:" (100 + i); vk = "sung" }
        else { voice[i] = "steady:" (100 + i); vk = "sung" }
        reverb[i] = rnd() < 1 / 3 ? sprintf("%.1f", -12 + 9 * rnd()) : "-"
        # Where it sits.
        if (rnd() < 1 / 3) { pan[i] = 0; turn[i] = 0; delay[i] = 0; place = "centred" }
        else {
          pan[i] = sprintf("%.1f", (rnd() < 0.5 ? -1 : 1) * (0.5 + 5.5 * rnd()))
          turn[i] = rnd() < 0.5 ? 0 : sprintf("%.0f", (rnd() < 0.5 ? -1 : 1) * (5 + 55 * rnd()))
          delay[i] = rnd() < 0.2 ? 1 + pick(3) : 0
          place = "off-centre"
        }
        # What it sits over.
        a = rnd()
        if (a < 0.45) {
          parts = (rnd() < 0.5 ? "b" : "") (rnd() < 0.5 ? "k" : "") (rnd() < 0.5 ? "p" : "")
          acc[i] = "band:" (200 + i) ":" (parts == "" ? "-" : parts)
          ak = index(parts, "b") ? "band with bass" : "band"
        } else if (a < 0.55) { acc[i] = "wide:" (300 + i); ak = "band" }
        else { r = rec[1 + pick(nrec)]; acc[i] = sprintf("%s/%s.wav@%.2f", src, r, start(r)); ak = "recording" }
        level[i] = sprintf("%.1f", -6 + 12 * rnd())
        kind[i] = vk "/" ak ", " place
      }
      # Dealt by a shuffle of their numbers: the first half tunes, the second validates.
      state = deal
      for (i = 1; i <= n; i++) order[i] = i
      for (i = n; i > 1; i--) { j = 1 + pick(i); t = order[i]; order[i] = order[j]; order[j] = t }
      for (k = 1; k <= n; k++) {
        i = order[k]
        printf "%d|%s|%s|%s|%s|%s|%s|%s|%s|%s\n", i, k <= n / 2 ? "tuning" : "validation", kind[i], acc[i], voice[i],
          pan[i], turn[i], level[i], delay[i], reverb[i]
      }
    }'
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
draw_mixes | awk -F'|' -v s="$which_set" '$2 == s' | sort -t'|' -k1,1n >"$work/mixes"
if [ "$list_only" = --list ]; then cat "$work/mixes"; exit 0; fi

# One mix: its line of results, prefixed by its id and kind.
one_mix() {
  local id set kind acc voice pan turn level delay reverb
  IFS='|' read -r id set kind acc voice pan turn level delay reverb <<<"$1"
  local key="$acc|$voice|$pan|$turn|$level|$seconds|$delay|$reverb"
  local out
  out=$(HUSHWAVE_CACHE="$cache/scores.tsv" HUSHWAVE_KEY="${key//$cache/}" HUSHWAVE_GRID_FRAMES="$grid_frames" HUSHWAVE_GRID_CLIMB=0 \
    "$quality" "$acc" "$voice" "$pan" "$turn" "$level" "$seconds" "$delay" "$reverb")
  # With HUSHWAVE_HELDOUT_DETAIL=FOLDER, every line voicequality printed (see HUSHWAVE_AIMED there)
  # is kept in FOLDER/ID.
  [ -n "${HUSHWAVE_HELDOUT_DETAIL:-}" ] && printf '%s\t%s\n%s\n' "$1" "$kind" "$out" >"$HUSHWAVE_HELDOUT_DETAIL/$id"
  printf '%s\t%s\t%s\n' "$id" "$kind" "$(head -n 1 <<<"$out")"
}
export -f one_mix
export cache seconds grid_frames quality
started=$(date +%s)
tr '\n' '\0' <"$work/mixes" | xargs -0 -P "$jobs" -I{} bash -c 'one_mix "$1"' _ {} >"$work/results"
elapsed=$(($(date +%s) - started))

# The table: per kind, then all mixes. d = suggested − defaults, g = suggested − grid.
sort -t$'\t' -k1,1n "$work/results" | awk -F'\t' -v secs="$seconds" -v set="$which_set" -v n="$(wc -l <"$work/mixes")" -v t="$elapsed" '
  function sortv(a, k,   i, j, x) { for (i = 2; i <= k; i++) { x = a[i]; for (j = i - 1; j >= 1 && a[j] > x; j--) a[j + 1] = a[j]; a[j + 1] = x } }
  function median(a, k) { return k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2 }
  function p10(a, k,   r) { r = int(0.1 * k); if (r < 0.1 * k) r++; return a[r < 1 ? 1 : r] }
  function row(label, kk,   k, i, dd, gg, nd, ng) {
    k = count[kk]
    for (i = 1; i <= k; i++) { dd[i] = d[kk, i]; gg[i] = g[kk, i] }
    sortv(dd, k); sortv(gg, k)
    nd = 0; ng = 0
    for (i = 1; i <= k; i++) { if (dd[i] >= -0.005) nd++; if (gg[i] >= -1.5) ng++ }
    printf "%-36s %4d | %7.2f %7.2f %7.2f %6.0f%% | %7.2f %7.2f %7.2f %6.0f%%\n", label, k, median(dd, k), p10(dd, k),
      dd[1], 100 * nd / k, median(gg, k), p10(gg, k), gg[1], 100 * ng / k
  }
  {
    kind = $2; dv = $5 - $3; gv = $5 - $8
    if (!(kind in count)) kinds[++nk] = kind
    count[kind]++; d[kind, count[kind]] = dv; g[kind, count[kind]] = gv
    count["all"]++; d["all", count["all"]] = dv; g["all", count["all"]] = gv
    if ($7 == "p50 c+0 A3.0 P24 N16384") kept++
  }
  END {
    printf "The %s set: %d mixes of %d s, %d s on this run (cached results are not measured again)\n", set, n, secs, t
    printf "%-36s %4s | %-36s | %-36s\n", "kind of mix", "n", "suggested - defaults (dB)", "suggested - grid (dB)"
    printf "%-36s %4s | %7s %7s %7s %7s | %7s %7s %7s %7s\n", "", "", "median", "10th", "worst", ">= 0", "median", "10th", "worst", ">= -1.5"
    for (i = 1; i <= nk; i++) order[i] = kinds[i]
    sortv(order, nk)
    for (i = 1; i <= nk; i++) row(order[i], order[i])
    row("all", "all")
    printf "the suggestion kept the defaults on %d of %d mixes\n", kept, count["all"]
  }'
echo "Targets on the validation set: worst of suggested - defaults >= -0.5 dB, at least the defaults"
echo "(>= 0, to the hundredth) on 90 % of the mixes, within 1.5 dB of the grid on 80 %, median of"
echo "suggested - grid >= -1 dB. Grid: the frame lengths $grid_frames (see bench/voicequality.cpp)."
