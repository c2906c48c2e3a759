#!/usr/bin/env bash
# The window while the live preview plays: the longest time the GUI thread handles no event with
# the views that follow the song (the waveform's line and time, the playing block's stereo
# histogram in a stereo field view) against the same preview with those views hidden, in the same
# run (goal: at most 16 ms, one frame of a 60 Hz screen). The sound goes through SDL's disk
# driver, which is paced like a sound card.
#   bench/run-previewview.sh [BUILD_DIR] [SECONDS]      (default build-bench, 20 s)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build-bench}
seconds=${2:-20}
source "$here/lib.sh"
need_binary "$build/bench/guiresponsive"

desktop_session
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$work/capture.raw
# A screen large enough for the whole window, so that every view is on it and painted.
cat >"$work/screen.json" <<'JSON'
{ "screens": [ { "name": "Bench", "x": 0, "y": 0, "width": 1920, "height": 1200, "logicalDpi": 96, "dpr": 1 } ] }
JSON
export QT_QPA_PLATFORM=offscreen:configfile=$work/screen.json

make_song "$work/song.wav" 240
"$build/bench/guiresponsive" --preview "$work/song.wav" "$seconds"
