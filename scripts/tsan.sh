#!/usr/bin/env bash
# Builds the multi-threaded engine stages with ThreadSanitizer in build-tsan and runs their tests;
# any report of a race fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHUSHWAVE_SANITIZE=thread \
  -DHUSHWAVE_BUILD_TESTS=ON -DHUSHWAVE_BUILD_GUI=OFF >/dev/null
cmake --build build-tsan --target keychange_test pipeline_test
export TSAN_OPTIONS="halt_on_error=1 exitcode=66"
build-tsan/tests/engine/keychange_test --gtest_brief=1
build-tsan/tests/engine/pipeline_test --gtest_brief=1
