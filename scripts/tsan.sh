#!/usr/bin/env bash
# Builds the multi-threaded engine stages and the preview with ThreadSanitizer in build-tsan and
# runs their tests; any report of a race fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHUSHWAVE_SANITIZE=thread \
  -DHUSHWAVE_BUILD_TESTS=ON -DHUSHWAVE_BUILD_GUI=OFF >/dev/null
cmake --build build-tsan --target keychange_test pipeline_test previewblock_test previewcontroller_test
export TSAN_OPTIONS="halt_on_error=1 exitcode=66"
build-tsan/tests/engine/keychange_test --gtest_brief=1
build-tsan/tests/engine/pipeline_test --gtest_brief=1
# The preview's own thread, the sound device's callback and the window's side, through SDL's disk driver.
build-tsan/tests/preview/previewblock_test --gtest_brief=1
build-tsan/tests/preview/previewcontroller_test --gtest_brief=1
