#!/usr/bin/env bash
# Builds everything, the desktop program and its tests included, with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan and runs the whole test suite there; any report fails
# the run. Qt, fontconfig and the other system libraries leave nothing LeakSanitizer reports (what
# they keep at exit is still reachable), so no leak is suppressed.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHUSHWAVE_SANITIZE=address,undefined \
  -DHUSHWAVE_BUILD_TESTS=ON -DHUSHWAVE_BUILD_GUI=ON >/dev/null
cmake --build build-asan --parallel "$(nproc)"
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# The GUI tests run offscreen on a screen of their own choosing (tests/ui/uitestmain.cpp); a
# platform set here would override it.
unset QT_QPA_PLATFORM
# WindowFitProgram starts the real program on an X server of its own and reads where its window
# settles; it checks placement, not memory (the program's own output is dropped), and runs in the
# normal build.
ctest --test-dir build-asan --output-on-failure -j"$(nproc)" -E '^WindowFitProgram\.'
