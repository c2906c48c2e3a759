#!/usr/bin/env bash
# The desktop program as a user meets it:
#  - start-up: time from exec until the main window is mapped on an X server (Xvfb), against
#    `hushwave-cli --help` in the same run;
#  - responsiveness: the longest time the GUI thread handles no event while a 4-minute song is
#    processed at N = 32768 (goal: under 50 ms), against running the stages on the GUI thread.
#   bench/run-gui.sh [BUILD_DIR]      (default build-bench)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build-bench}
source "$here/lib.sh"
gui=$build/ui/hushwave
cli=$build/cli/hushwave-cli
need_binary "$gui"
need_binary "$cli"
need_binary "$build/bench/guiresponsive"

desktop_session

# Start-up, five times, median; the X server is started once for all of them.
if [ "${HW_STARTUP_INNER:-}" = 1 ]; then
  for k in 1 2 3 4 5; do
    start=$(date +%s%N)
    "$gui" >/dev/null 2>&1 &
    pid=$!
    xdotool search --sync --onlyvisible --name '^Hushwave$' >/dev/null
    end=$(date +%s%N)
    kill "$pid"; wait "$pid" 2>/dev/null || true
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f\n", (b - a) / 1e9 }'
  done
  exit 0
fi
gui_start=$(HW_STARTUP_INNER=1 xvfb-run -a bash "$0" "$build" | sort -g | sed -n 3p)
measure CLI 5 "$cli" --help
echo "start-up to window shown: ${gui_start} s; hushwave-cli --help: ${TIME_CLI} s; ratio $(ratio "$gui_start" "$TIME_CLI")"

make_song "$work/song.wav" 240
mkdir -p "$work/out/design"
"$build/bench/guiresponsive" "$work/song.wav" "$work/out"
