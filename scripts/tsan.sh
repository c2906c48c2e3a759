#!/usr/bin/env bash
# Builds the multi-threaded parts with ThreadSanitizer in build-tsan and runs their tests; any
# report of a race fails the run. The engine's stages, the preview and the suggestion's views run
# through their own tests; the desktop program's batch workers and the preview's decoding worker
# through the window tests that run a batch and that decode a song for the preview, the window on
# the GUI thread.
# Qt is not built with the sanitizer; scripts/tsan.supp leaves out what lies inside Qt itself, and
# our queued calls declare their hand-over (ui/queuedcall.h).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHUSHWAVE_SANITIZE=thread \
  -DHUSHWAVE_BUILD_TESTS=ON -DHUSHWAVE_BUILD_GUI=ON >/dev/null
cmake --build build-tsan --parallel "$(nproc)" --target keychange_test pipeline_test passthreads_test previewblock_test \
  previewcontroller_test voicesettings_test batchrun_test mainform_test mainformpreview_test
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 suppressions=$(pwd)/scripts/tsan.supp"
build-tsan/tests/engine/keychange_test --gtest_brief=1
build-tsan/tests/engine/pipeline_test --gtest_brief=1
build-tsan/tests/engine/passthreads_test --gtest_brief=1
build-tsan/tests/analysis/voicesettings_test --gtest_brief=1
# The preview's own thread, the sound device's callback and the window's side, through SDL's disk driver.
build-tsan/tests/preview/previewblock_test --gtest_brief=1
build-tsan/tests/preview/previewcontroller_test --gtest_brief=1
# The window's tests pick their own offscreen screen (tests/ui/uitestmain.cpp).
unset QT_QPA_PLATFORM
build-tsan/tests/ui/batchrun_test --gtest_brief=1
build-tsan/tests/ui/mainform_test --gtest_brief=1
build-tsan/tests/ui/mainformpreview_test --gtest_brief=1
