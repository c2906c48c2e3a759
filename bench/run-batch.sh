#!/usr/bin/env bash
# The desktop program's batch run (its TBatchRun class, without the window) over 8 generated
# 4-minute 44.1 kHz 16-bit stereo songs in vocal-removal mode: one song at a time (Jobs=1, each
# song's pass on two threads) against one song per core (Jobs=cores), rounds interleaved; checks
# that both write the same bytes.
# Usage: bench/run-batch.sh [BUILD_DIR] [RUNS]   (BUILD_DIR configured with -DHUSHWAVE_BUILD_BENCH=ON)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
runs=${2:-3}
. "$here/lib.sh"
bench=$build/bench/runbatch
need_binary "$bench"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
make_song "$work/song.wav" 240
songs=()
for i in 1 2 3 4 5 6 7 8; do
  cp "$work/song.wav" "$work/song$i.wav"
  songs+=("$work/song$i.wav")
done
cores=$(nproc)
mkdir -p "$work/out1" "$work/outN"

for ((r = 0; r < runs; r++)); do
  rm -f "$work"/out1/* "$work"/outN/*
  run serial "$bench" "$work/out1" 1 "${songs[@]}"
  run parallel "$bench" "$work/outN" "$cores" "${songs[@]}"
done
for i in 1 2 3 4 5 6 7 8; do
  cmp -s "$work/out1/song${i}_rem.wav" "$work/outN/song${i}_rem.wav" || { echo "song$i differs" >&2; exit 1; }
done

serial=$(median 1 serial)
parallel=$(median 1 parallel)
echo "Batch of 8 four-minute songs, vocal removal, median of $runs runs (outputs identical)"
printf '  %-28s %8.3fs\n' "one at a time" "$serial"
printf '  %-28s %8.3fs  %s x one at a time\n' "$cores at once" "$parallel" "$(ratio "$parallel" "$serial")"
