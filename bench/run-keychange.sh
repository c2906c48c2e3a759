#!/usr/bin/env bash
# Whole-file key change of a generated 4-minute 44.1 kHz 16-bit stereo song at +2, -3, +7 and -7,
# side by side in the same run with SoundTouch's soundstretch and Rubber Band's rubberband on the
# same file: median wall time, ratio against soundstretch, peak memory. Then the inner loops.
# Usage: bench/run-keychange.sh [BUILD_DIR] [RUNS]   (BUILD_DIR configured with -DHUSHWAVE_BUILD_BENCH=ON)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
runs=${2:-3}
. "$here/lib.sh"
bench=$build/bench/keychange_bench
need_binary "$bench"
for tool in soundstretch rubberband; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install-deps.sh" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
song=$work/song.wav
"$bench" song "$song" 240
seconds=240

echo "Key change of a 4-minute stereo song, median of $runs runs"
printf '  %6s  %-12s %9s %10s %16s %12s\n' shift tool wall "x realtime" "/ soundstretch" "peak RSS"
for shift in 2 -3 7 -7; do
  measure ours "$runs" "$bench" shift "$song" "$work/ours.wav" "$shift"
  measure st "$runs" soundstretch "$song" "$work/st.wav" "-pitch=$shift"
  measure rb "$runs" rubberband -p "$shift" "$song" "$work/rb.wav"
  for t in ours st rb; do
    time_var=TIME_$t rss_var=RSS_$t
    case $t in ours) name=hushwave ;; st) name=soundstretch ;; rb) name=rubberband ;; esac
    printf '  %+6d  %-12s %8.3fs %10.0f %16s %9d KiB\n' "$shift" "$name" "${!time_var}" \
      "$(ratio "$seconds" "${!time_var}")" "$(ratio "${!time_var}" "$TIME_st")" "${!rss_var}"
  done
done
size=$(stat -c %s "$song")
echo "  (the song as floats: $(( size * 2 / 1024 )) KiB; its WAV file: $(( size / 1024 )) KiB)"

echo
echo "Inner loops"
"$bench" --benchmark_min_time=0.3 2>/dev/null | sed -n '/^BM_/p'
