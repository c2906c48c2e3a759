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
# The window's tests pick their own offscreen screen (tests/ui/uitestmain.cpp).
unset QT_QPA_PLATFORM
# The engine's stages and the suggestion's views; the preview's own thread, the sound device's
# callback and the window's side, through SDL's disk driver; the window's batch workers and its
# preview. The binaries are independent and each waits on its threads and timers part of the
# time, so they run side by side, one per core; each one's output is shown whole, in this order.
tests=(engine/keychange_test engine/pipeline_test engine/passthreads_test analysis/voicesettings_test
  preview/previewblock_test preview/previewcontroller_test ui/batchrun_test ui/mainform_test ui/mainformpreview_test)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
printf '%s\n' "${tests[@]}" | xargs -r -P "$(nproc)" -I{} sh -c '
  log="$1/$(printf %s "$2" | tr / _).log"
  build-tsan/tests/"$2" --gtest_brief=1 >"$log" 2>&1 || echo "$2" >>"$1/failed"
' tsan "$logs" {}
for test in "${tests[@]}"; do
  echo "== $test"
  cat "$logs/$(printf %s "$test" | tr / _).log"
done
if [ -s "$logs/failed" ]; then
  echo "tsan: failed: $(tr '\n' ' ' <"$logs/failed")" >&2
  exit 1
fi
