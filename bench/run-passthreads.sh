#!/usr/bin/env bash
# One vocal-removal pass of a generated 4-minute 44.1 kHz 16-bit stereo song at N = 16384, on one
# thread and on two, side by side with `sox in.wav out.wav oops` in the same run (rounds
# interleaved); checks that both passes write the same bytes.
# Usage: bench/run-passthreads.sh [BUILD_DIR] [RUNS]   (BUILD_DIR configured with -DHUSHWAVE_BUILD_BENCH=ON)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
runs=${2:-5}
. "$here/lib.sh"
bench=$build/bench/vocalcancel_bench
need_binary "$bench"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
song=$work/song.wav
make_song "$song" 240

for ((r = 0; r < runs; r++)); do
  run sox sox "$song" "$work/sox.wav" oops
  run one "$bench" --pass "$song" "$work/one.wav" 0 16384 1
  run two "$bench" --pass "$song" "$work/two.wav" 0 16384 2
done
cmp -s "$work/one.wav" "$work/two.wav" || { echo "the two passes differ" >&2; exit 1; }

soxWall=$(median 1 sox)
echo "Vocal removal, 4-minute stereo song, N = 16384, median of $runs runs (outputs identical)"
printf '  %-22s %9s %11s %10s\n' pass wall "wall / sox" "cpu / sox"
for key in sox one two; do
  printf '  %-22s %8.3fs %11s %10s\n' "$key" "$(median 1 $key)" "$(ratio "$(median 1 $key)" "$soxWall")" \
    "$(ratio "$(median 2 $key)" "$(median 2 sox)")"
done
