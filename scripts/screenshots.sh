#!/usr/bin/env bash
# Takes the README's screenshots of the desktop program: the window in Japanese and in English at
# scale 1 with a song selected, and the smallest window at scale 1.5, each on a virtual screen
# (Xvfb) with a window manager (openbox).
#   scripts/screenshots.sh [BUILD_DIR]      (default build); writes docs/screenshot-*.png
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
gui=$build/ui/hushwave
[ -x "$gui" ] || { echo "screenshots: build $gui first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR=$work/runtime HUSHWAVE_DATA_DIR=$PWD/$build/share/hushwave
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
mkdir -p "$work/songs"
for name in "Blue Harbour" "夏の終わり" "Night Train (live)"; do
  sox -n -r 44100 -c 2 "$work/songs/$name.wav" synth 1 sine 440 2>/dev/null
done

# shoot OUT SCREEN SCALE LANG SMALLEST
shoot() {
  local out=$1 screen=$2 scale=$3 lang=$4 smallest=$5
  export XDG_CONFIG_HOME=$work/config-$lang
  mkdir -p "$XDG_CONFIG_HOME/Tallowmere/Hushwave"
  printf '[Network]\nUpdateCheck=0\n' >"$XDG_CONFIG_HOME/Tallowmere/Hushwave/Hushwave.ini"
  xvfb-run -a -s "-screen 0 ${screen}x24" bash -c '
    openbox >/dev/null 2>&1 & sleep 0.5
    LANG=$4 LC_ALL= LC_MESSAGES= QT_SCALE_FACTOR=$3 "$1" "$5"/songs/* >/dev/null 2>&1 & program=$!
    window=$(timeout 30 xdotool search --sync --onlyvisible --name "^Hushwave$" | head -1)
    sleep 1.5
    if [ "$6" = 1 ]; then xdotool windowsize "$window" 10 10; sleep 1; fi
    xdotool key --window "$window" Tab Down   # the list has the focus; select its second song
    sleep 0.5
    import -window "$window" "$2"
    kill $program' _ "$gui" "$out" "$scale" "$lang" "$work" "$smallest"
  echo "screenshots: $out"
}
shoot docs/screenshot-ja.png 1600x1000 1 ja_JP.UTF-8 0
shoot docs/screenshot-en.png 1600x1000 1 en_US.UTF-8 0
shoot docs/screenshot-smallest-1.5.png 1920x1080 1.5 en_US.UTF-8 1
