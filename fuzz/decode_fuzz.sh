#!/usr/bin/env bash
# Builds the decoder adapter's fuzz target with clang in build-dec-fuzz and runs it.
#   fuzz/decode_fuzz.sh [SECONDS] [extra libFuzzer options...]     (default 60 seconds)
# The working corpus grows in build-dec-fuzz/corpus/decode, seeded from fuzz/decode_corpus
# (a few hundred milliseconds of each format); inputs that crash land in build-dec-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true

cmake -S . -B build-dec-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DHUSHWAVE_BUILD_FUZZ=ON \
  -DHUSHWAVE_BUILD_TESTS=OFF -DHUSHWAVE_BUILD_GUI=OFF >/dev/null
cmake --build build-dec-fuzz --target decode_fuzz

mkdir -p build-dec-fuzz/corpus/decode build-dec-fuzz/artifacts
export ASAN_OPTIONS=detect_leaks=1
exec build-dec-fuzz/fuzz/decode_fuzz build-dec-fuzz/corpus/decode fuzz/decode_corpus \
  -max_total_time="$seconds" -max_len=16384 -timeout=20 -rss_limit_mb=2048 \
  -artifact_prefix=build-dec-fuzz/artifacts/ -print_final_stats=1 "$@"
