#!/usr/bin/env bash
# The vocal-cancel file pass on a generated 4-minute 44.1 kHz 16-bit stereo song, every mode and
# frame size, side by side with `sox in.wav out.wav oops` (left minus right) in the same run; then
# one ProcessTwoFrames call per frame size as a share of the audio it completes; then the peak
# memory of a pass over a 1-minute and a 30-minute file.
# Usage: bench/run-vocalcancel.sh [BUILD_DIR] [RUNS]   (BUILD_DIR configured with -DHUSHWAVE_BUILD_BENCH=ON)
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

modes=(remove extract band-remove band-extract)
frames=(2048 4096 8192 16384 32768)

# Rounds interleave the peer and every configuration, so a slow patch of a busy machine hits all.
for ((r = 0; r < runs; r++)); do
  run sox sox "$song" "$work/sox.wav" oops
  for m in 0 1 2 3; do
    for n in "${frames[@]}"; do run "m$m-$n" "$bench" --pass "$song" "$work/out.wav" "$m" "$n"; done
  done
done

soxWall=$(median 1 sox)
soxCpu=$(median 2 sox)
echo "Vocal-cancel pass, 4-minute stereo song, median of $runs runs"
printf '  %-13s %6s %9s %10s %11s %10s\n' mode N wall "x realtime" "wall / sox" "cpu / sox"
printf '  %-13s %6s %8.3fs %10.0f %11s %10s\n' "sox oops" - "$soxWall" "$(ratio 240 "$soxWall")" 1.000 1.000
for m in 0 1 2 3; do
  for n in "${frames[@]}"; do
    wall=$(median 1 "m$m-$n")
    cpu=$(median 2 "m$m-$n")
    printf '  %-13s %6d %8.3fs %10.0f %11s %10s\n' "${modes[$m]}" "$n" "$wall" "$(ratio 240 "$wall")" \
      "$(ratio "$wall" "$soxWall")" "$(ratio "$cpu" "$soxCpu")"
  done
done

echo
echo "One ProcessTwoFrames call as a share of the N samples of 44.1 kHz audio it completes"
"$bench" --benchmark_format=csv --benchmark_min_time=0.5 2>/dev/null |
  awk -F, '/^"BM_ProcessTwoFrames/ {
      split($1, part, /[:\/"]/); n = part[4]; mode = part[6]
      audio_us = n / 44100 * 1e6
      printf "  N %5d  mode %d  %8.1f us  %6.3f %% (cpu %6.3f %%)\n", n, mode, $3, 100 * $3 / audio_us, 100 * $4 / audio_us
    }'

echo
echo "Peak memory of one pass (vocal removal, N = 32768) against file length"
for seconds in 60 1800; do
  make_song "$work/long.wav" "$seconds"
  /usr/bin/time -f "%M" -o "$work/rss" "$bench" --pass "$work/long.wav" "$work/out.wav" 0 32768
  printf '  %5d s of audio (%4d MiB file): max RSS %6d KiB\n' "$seconds" \
    "$(( $(stat -c %s "$work/long.wav") / 1048576 ))" "$(cat "$work/rss")"
  rm -f "$work/long.wav" "$work/out.wav"
done
