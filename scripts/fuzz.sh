#!/usr/bin/env bash
# Builds the WAV reader's fuzz target with clang in build-fuzz and runs it.
#   scripts/fuzz.sh [SECONDS] [extra libFuzzer options...]     (default 60 seconds)
# The working corpus grows in build-fuzz/corpus/waveread, seeded from fuzz/corpus; inputs that
# crash land in build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DHUSHWAVE_BUILD_FUZZ=ON \
  -DHUSHWAVE_BUILD_TESTS=OFF -DHUSHWAVE_BUILD_GUI=OFF >/dev/null
cmake --build build-fuzz --target waveread_fuzz

mkdir -p build-fuzz/corpus/waveread build-fuzz/artifacts
exec build-fuzz/fuzz/waveread_fuzz build-fuzz/corpus/waveread fuzz/corpus \
  -dict=fuzz/waveread.dict -max_total_time="$seconds" -max_len=4096 -artifact_prefix=build-fuzz/artifacts/ -print_final_stats=1 "$@"
