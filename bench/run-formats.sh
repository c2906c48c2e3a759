#!/usr/bin/env bash
# What each result format costs on top of the WAV result, in the same run:
#  1. `hushwave-cli -m remove --format F` on a generated 4-minute 44.1 kHz stereo song for every
#     format, against the same run writing WAV (the default). Goal: FLAC at most 1.15 × WAV.
#  2. `--format mp3` against the WAV run followed by `ffmpeg -i song_rem.wav -c:a libmp3lame -q:a 2
#     out.mp3`, the same LAME setting done afterwards by the ffmpeg tool. Goal: at most 1.00.
# The commands take turns run by run, so that a change in the machine's load falls on all of them
# alike. Wall and processor time are medians of RUNS runs; the machine is shared, so the
# processor-time ratio is the steadier figure when others are busy.
# Usage: bench/run-formats.sh [BUILD_DIR] [RUNS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
runs=${2:-5}
. "$here/lib.sh"
cli=$build/cli/hushwave-cli
need_binary "$cli"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
make_song "$work/song.wav" 240
mkdir -p "$work/results" "$work/reference"

wav_then_ffmpeg() {
  "$cli" -q -m remove -o "$work/reference" "$work/song.wav" &&
    ffmpeg -nostdin -v error -y -i "$work/reference/song_rem.wav" -c:a libmp3lame -q:a 2 "$work/reference/out.mp3"
}
export -f wav_then_ffmpeg
export cli work

formats=(wav wav24 flac mp3 ogg opus m4a)
for ((k = 0; k < runs; k++)); do
  for f in "${formats[@]}"; do run "$f" "$cli" -q -m remove --format "$f" -o "$work/results" "$work/song.wav"; done
  run peer bash -c wav_then_ffmpeg
done
[ -s "$work/results/song_rem.flac" ] && [ -s "$work/reference/out.mp3" ] || { echo "a result is missing" >&2; exit 1; }

printf 'Vocal removal of a 4-minute song per result format, median of %s runs (ratios: / the WAV run)\n' "$runs"
printf '  %-44s %8s %6s %8s %6s\n' command wall ratio cpu ratio
row() { # label key peer-key
  local w c pw pc
  w=$(median 1 "$2") c=$(median 2 "$2") pw=$(median 1 "$3") pc=$(median 2 "$3")
  printf '  %-44s %7.3fs %6s %7.2fs %6s\n' "$1" "$w" "$(ratio "$w" "$pw")" "$c" "$(ratio "$c" "$pc")"
}
for f in "${formats[@]}"; do row "hushwave-cli -m remove --format $f" "$f" wav; done
echo
printf 'MP3 in the run against the WAV run plus ffmpeg -q:a 2 afterwards, median of %s runs\n' "$runs"
row "hushwave-cli -m remove --format mp3" mp3 peer
row "hushwave-cli -m remove, then ffmpeg -q:a 2" peer peer

# The FLAC result's own stage, one encoder against two on the song's two parts at once (wall time:
# it pays only with a core to spare; the machine's other load takes that away).
if [ -x "$build/bench/flacencode_bench" ]; then
  echo
  echo "The FLAC stage alone over a 4-minute song, wall time, median of $runs runs"
  "$build/bench/flacencode_bench" --benchmark_repetitions="$runs" --benchmark_report_aggregates_only=true 2>/dev/null |
    awk '/_median/ { sub("/real_time_median", ""); t[$1] = $2; print "  " $1, $2, $3 }
         END { if (t["BM_FlacStage/threads:1"] > 0) printf "  two parts / one: %.3f\n", t["BM_FlacStage/threads:2"] / t["BM_FlacStage/threads:1"] }'
fi
