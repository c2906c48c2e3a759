#!/usr/bin/env bash
# TComplexFFT::FFT + IFFT against FFTW (in-place complex double, FFTW_MEASURE plans, forward +
# backward) for N = 2048 … 32768, both measured in the same run. Prints each side's minimum and
# median over the repetitions and the ratio ours/FFTW of each.
# Usage: bench/run-fft.sh [BUILD_DIR] [REPETITIONS]   (BUILD_DIR configured with -DHUSHWAVE_BUILD_BENCH=ON)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
reps=${2:-9}
bench=$build/bench/fft_bench
. "$here/lib.sh"
need_binary "$bench"

json=$(mktemp)
trap 'rm -f "$json"' EXIT
"$bench" --benchmark_repetitions="$reps" --benchmark_min_time=0.2 --benchmark_format=json >"$json"

python3 - "$json" <<'PY'
import json, statistics, sys
runs = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("run_type") != "iteration":
        continue
    name, points = b["run_name"].split("/")[:2]
    runs.setdefault((name, int(points)), []).append(b["real_time"])
print("FFT + IFFT, microseconds per pair (min / median over repetitions)")
print("      N    ours min   FFTW min  ratio   ours med   FFTW med  ratio")
for points in sorted({p for _, p in runs}):
    ours, fftw = runs[("BM_Hushwave", points)], runs[("BM_Fftw", points)]
    om, fm = min(ours), min(fftw)
    od, fd = statistics.median(ours), statistics.median(fftw)
    print(f"{points:7d} {om:10.2f} {fm:10.2f} {om / fm:6.2f} {od:10.2f} {fd:10.2f} {od / fd:6.2f}")
PY
