#!/usr/bin/env bash
# The whole command-line pipeline on a generated 4-minute 44.1 kHz 16-bit stereo song:
# `hushwave-cli --mode extract --midi -k 2` (vocal extraction, transcription, key change,
# normalisation), as x realtime and peak memory. The peer in the same run is the nearest chain
# of Debian tools: `sox oops`, `soundstretch -pitch=2` and `sox gain -n` one after the other
# (no vocal extraction proper and no MIDI, so it does less work than we do).
# Usage: bench/run-pipeline.sh [BUILD_DIR] [RUNS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
runs=${2:-3}
. "$here/lib.sh"
cli=$build/cli/hushwave-cli
need_binary "$cli"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
song=$work/song.wav
make_song "$song" 240
mkdir -p "$work/out"

peer() {
  sox "$song" "$work/p1.wav" oops &&
    soundstretch "$work/p1.wav" "$work/p2.wav" -pitch=2 >/dev/null 2>&1 &&
    sox "$work/p2.wav" "$work/p3.wav" gain -n
}
export -f peer
export song work

measure ours "$runs" "$cli" -q -m extract --midi -k 2 -o "$work/out" "$song"
measure peer "$runs" bash -c peer
for f in "$work/out/song_ext_s2.wav" "$work/out/song.mid"; do
  [ -s "$f" ] || { echo "missing output $f" >&2; exit 1; }
done

echo "Whole pipeline on a 4-minute stereo song, median of $runs runs"
printf '  %-44s %8s %11s %10s %12s\n' command wall "x realtime" "/ peer" "peak RSS"
printf '  %-44s %7.3fs %11.0f %10s %9d KiB\n' "hushwave-cli -m extract --midi -k 2" "$TIME_ours" \
  "$(ratio 240 "$TIME_ours")" "$(ratio "$TIME_ours" "$TIME_peer")" "$RSS_ours"
printf '  %-44s %7.3fs %11.0f %10s %9d KiB\n' "sox oops | soundstretch -pitch=2 | sox gain -n" "$TIME_peer" \
  "$(ratio 240 "$TIME_peer")" 1.000 "$RSS_peer"
