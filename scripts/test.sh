#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite, checks the install
# and the Debian package and the code's layout and static checks (scripts/lint.sh), then runs the
# threaded parts again under ThreadSanitizer and the whole suite under AddressSanitizer and UBSan,
# and builds the fuzz targets and runs each a few seconds. Each step says how long it took.
set -euo pipefail
cd "$(dirname "$0")/.."
step() {
  local name="$1" start=$SECONDS
  shift
  "$@"
  echo "test.sh: $name took $((SECONDS - start)) s"
}
step install-deps bash scripts/install-deps.sh
step configure cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DHUSHWAVE_BUILD_TESTS=ON
step build cmake --build build
# The GUI tests pick their own offscreen screen of a given size (tests/ui/uitestmain.cpp); a
# platform set here would override it.
unset QT_QPA_PLATFORM
step ctest ctest --test-dir build --output-on-failure -j"$(nproc)"
# The install and the package are made from the build above; neither builds anything again.
step check-install bash scripts/check-install.sh build
step lint bash scripts/lint.sh
step tsan bash scripts/tsan.sh
step asan bash scripts/asan.sh
# Each fuzz target runs on one core; the two run side by side on a machine of two, each as long
# and on as much of a core as one after the other, so they find as much in half the time.
step fuzz bash scripts/fuzz.sh --parallel 5
echo "test.sh: all steps passed in $SECONDS s"
