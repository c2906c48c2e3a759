#!/usr/bin/env bash
# Builds everything but the desktop program with AddressSanitizer and UndefinedBehaviorSanitizer
# in build-asan and runs the whole test suite there; any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHUSHWAVE_SANITIZE=address,undefined \
  -DHUSHWAVE_BUILD_TESTS=ON -DHUSHWAVE_BUILD_GUI=OFF >/dev/null
cmake --build build-asan
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
ctest --test-dir build-asan --output-on-failure -j"$(nproc)"
