#!/usr/bin/env bash
# Installs every Debian package Hushwave needs to build, test, benchmark and run.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  # build
  g++ cmake ninja-build pkg-config lld
  # core tests, fuzzing
  libgtest-dev libgmock-dev clang libclang-rt-14-dev
  # layout and static checks (scripts/format.sh, scripts/lint.sh)
  clang-format clang-tidy
  # desktop program and command-line tool
  qt6-base-dev libsdl2-dev libcli11-dev fonts-noto-cjk
  # the desktop program's translations: lupdate and lrelease, CMake's qt_add_translations, Qt's own texts
  qt6-l10n-tools qt6-tools-dev qt6-translations-l10n
  # compressed input and results: FFmpeg's libraries (Debian's build has LAME, Vorbis and Opus),
  # and ffmpeg to make the test files
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev ffmpeg
  # the reference FLAC decoder, which checks FLAC results frame by frame
  flac
  # the README's recipe for a whole library on several machines, and its test
  parallel
  # install checks: desktop entry and AppStream validators, dpkg-shlibdeps for the Debian package
  desktop-file-utils appstream dpkg-dev
  # headless GUI checks and screenshots
  xvfb xauth imagemagick xdotool openbox x11-utils
  # the LV2 plugins: LV2's headers and schemas, and lilv's and sord's tools to validate and run them;
  # PipeWire and its session manager to run the karaoke output
  lv2-dev lilv-utils sordi pipewire-bin wireplumber
  # benchmarks and their peers
  libbenchmark-dev libfftw3-dev sox soundstretch rubberband-cli aubio-tools time
  # the vocal-position quality benchmark: speech, and real recordings to mix a voice into
  espeak-ng drascula-music asc-music
)

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
else
  sudo=(sudo)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
