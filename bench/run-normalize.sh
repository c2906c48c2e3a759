#!/usr/bin/env bash
# Normalising a 4-minute 44.1 kHz 16-bit stereo song: hushwave-cli (key-change-only mode without a
# shift: copy, then normalise) against `sox in.wav out.wav gain -n`, both timed in this run.
# Usage: bench/run-normalize.sh [BUILD_DIR] [RUNS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
runs=${2:-5}
. "$here/lib.sh"
need_binary "$build/cli/hushwave-cli"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
make_song "$work/song.wav" 240
mkdir -p "$work/out"

measure ours "$runs" "$build/cli/hushwave-cli" -q -m key -o "$work/out" "$work/song.wav"
measure sox "$runs" sox "$work/song.wav" "$work/out/sox.wav" gain -n

echo "normalise 4-min stereo song (median of $runs runs)"
printf '  hushwave-cli  %6.2f s  peak %6d KiB\n' "$TIME_ours" "$RSS_ours"
printf '  sox gain -n   %6.2f s  peak %6d KiB\n' "$TIME_sox" "$RSS_sox"
echo "  ratio ours/sox: $(ratio "$TIME_ours" "$TIME_sox")"
