#!/usr/bin/env bash
# The LV2 plugins in lv2apply over a generated 4-minute 44.1 kHz stereo song, against
# hushwave-cli's pass with the same settings, both held to one core (taskset) and interleaved in
# the same run; then the live streams at 48 kHz in 256-frame periods as a share of one core
# (lv2_bench), beside the file pass's own frames. lv2apply hands the plugin one frame per call and
# reads and writes the files a frame at a time, which it spends most of its time on; a run with a
# plugin that transforms nothing shows that share. The plugin's own work is timed by lv2host, a lean
# host that loads the module and runs it over the song in host periods of 1 (lv2apply's), 256 (a
# PipeWire graph's) and 4096 frames, with the file read before and the output kept after the timed
# part; its processor time is set against the CLI's whole pass on one core, in the same run.
# Usage: bench/run-lv2.sh [BUILD_DIR] [RUNS]   (BUILD_DIR configured with -DHUSHWAVE_BUILD_BENCH=ON)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../build-bench}")
runs=${2:-3}
. "$here/lib.sh"
need_binary "$build/cli/hushwave-cli"
need_binary "$build/bench/lv2_bench"
need_binary "$build/bench/lv2host"
[ -s "$build/lib/lv2/hushwave.lv2/hushwave.so" ] || { echo "no LV2 bundle in $build/lib/lv2" >&2; exit 1; }
export LV2_PATH=$build/lib/lv2
module=$build/lib/lv2/hushwave.lv2/hushwave.so
uri=https://tallowmere.example/lv2/hushwave

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
song=$work/song.wav
make_song "$song" 240
mkdir -p "$work/cli"

for ((r = 0; r < runs; r++)); do
  for n in 4096 16384; do
    run "cli-$n" taskset -c 0 "$build/cli/hushwave-cli" -q --no-normalize -m remove --frame "$n" -o "$work/cli" "$song"
    run "lv2-$n" taskset -c 0 lv2apply -i "$song" -o "$work/lv2.wav" -c frame_size "$n" "$uri#vocal-remover"
  done
  # lv2apply's own cost: the plugin with nothing to transform (a band extraction of the whole range
  # skips the transforms and returns the windowed input).
  run lv2-host taskset -c 0 lv2apply -i "$song" -o "$work/lv2.wav" -c mode 3 -c band_low 20 -c band_high 21929.6 \
    "$uri#vocal-remover"
  run cli-key taskset -c 0 "$build/cli/hushwave-cli" -q --no-normalize -m key -k 3 -o "$work/cli" "$song"
  run lv2-key taskset -c 0 lv2apply -i "$song" -o "$work/lv2.wav" -c key 3 "$uri#key-change"
  # The plugin alone: its run() calls' processor and wall seconds, as "cpu wall" lines.
  for period in 1 256 4096; do
    taskset -c 0 "$build/bench/lv2host" "$module" vocal "$song" "$period" frame_size=4096 |
      awk '{ print $2, $1 }' >>"$work/host-4096-$period"
    taskset -c 0 "$build/bench/lv2host" "$module" key "$song" "$period" key=3 | awk '{ print $2, $1 }' >>"$work/host-key-$period"
    taskset -c 0 "$build/bench/lv2host" "$module" copy "$song" "$period" | awk '{ print $2, $1 }' >>"$work/host-copy-$period"
  done
done

echo "A 4-minute song on one core, median of $runs runs"
printf '  %-22s %9s %9s %12s\n' what "cli wall" "lv2 wall" "lv2 / cli"
for what in 4096 16384 key; do
  cli=$(median 1 "cli-$what")
  lv2=$(median 1 "lv2-$what")
  label="vocal removal, N $what"
  [ "$what" = key ] && label="key change, +3"
  printf '  %-22s %8.3fs %8.3fs %12s\n' "$label" "$cli" "$lv2" "$(ratio "$lv2" "$cli")"
done

echo
echo "lv2apply's own work: the same runs' CPU time (user + system) against the CLI's"
for what in 4096 16384 key; do
  printf '  %-8s cli %6.2fs  lv2apply %6.2fs\n' "$what" "$(median 2 "cli-$what")" "$(median 2 "lv2-$what")"
done
printf '  lv2apply with a plugin that transforms nothing: %.2fs CPU, %.3fs wall\n' "$(median 2 lv2-host)" \
  "$(median 1 lv2-host)"

echo
echo "The plugin alone (lv2host) against the CLI's whole pass, processor time on one core, median of $runs runs"
printf '  %-22s %9s %9s %9s %9s\n' what "cli cpu" "period 1" "256" "4096"
for what in 4096 key; do
  label="vocal removal, N $what"
  [ "$what" = key ] && label="key change, +3"
  cli=$(median 2 "cli-$what")
  printf '  %-22s %8.2fs' "$label" "$cli"
  for period in 1 256 4096; do printf ' %9s' "$(ratio "$(median 2 "host-$what-$period")" "$cli")"; done
  echo
done
printf '  %-22s %9s' "the host's floor" ""
for period in 1 256 4096; do printf ' %8.3fs' "$(median 2 "host-copy-$period")"; done
echo
echo "  (the columns are the plugin's processor time / the CLI's, the host's calls included; the floor"
echo "   is lv2host's own cost, with a plugin that copies its input)"

echo
echo "Live streams at 48 kHz in periods of 1 frame (lv2apply) and 256 (a PipeWire graph): times real time on one core"
"$build/bench/lv2_bench" --benchmark_min_time=0.5 2>/dev/null | grep -E '^BM_'
