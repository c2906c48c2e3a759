#!/usr/bin/env bash
# The live preview: the cost of one block per frame size beside the spectral core alone, then
# underruns at every frame size with the window stalling 100 ms every second (blocks made on the
# preview thread against blocks made by the window, as a wave-out design refilled on the GUI
# thread does) and the latency from a control change to the first sample made with it.
# Usage: bench/run-preview.sh [BUILD_DIR] [SECONDS]   (BUILD_DIR configured with -DHUSHWAVE_BUILD_BENCH=ON)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
seconds=${2:-8}
. "$here/lib.sh"
bench=$build/bench/preview_bench
need_binary "$bench"

echo "== one block, as a share of the audio it plays (goal: at most 2 %)"
"$bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
  awk -F, '/^name,/ { for (i = 1; i <= NF; ++i) if ($i ~ /block_share/) col = i; next }
       /_median/ {
         gsub(/"/, "", $1); split($1, p, "/"); n = p[2]; sub(/_median/, "", n)
         share[p[1], n] = $col
       }
       END {
         printf "%-6s %12s %12s %10s\n", "N", "block", "core alone", "block/core"
         for (n = 2048; n <= 32768; n *= 2) {
           b = share["BM_PreviewBlock", n]; c = share["BM_CoreOnly", n]
           printf "%-6d %11.3f%% %11.3f%% %10.3f\n", n, 100 * b, 100 * c, (c > 0 ? b / c : 0)
         }
       }'

echo
echo "== real time through SDL's disk driver"
"$bench" --realtime "$seconds" 2>/dev/null
