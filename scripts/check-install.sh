#!/usr/bin/env bash
# Installs a build (default: build) into a scratch folder and checks what a desktop and a Debian
# system need of it: both programs, a desktop entry and an AppStream file their validators
# accept, the icon, and a Debian package whose dependencies dpkg-shlibdeps filled in.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

DESTDIR="$scratch/root" cmake --install "$build" --prefix /usr >/dev/null
root="$scratch/root/usr"
id=example.tallowmere.Hushwave
for f in bin/hushwave bin/hushwave-cli share/applications/$id.desktop \
  share/icons/hicolor/scalable/apps/$id.svg share/metainfo/$id.metainfo.xml \
  share/hushwave/translations/hushwave_en.qm share/hushwave/manual/index.ja.html share/hushwave/manual/index.en.html \
  lib/lv2/hushwave.lv2/hushwave.so lib/lv2/hushwave.lv2/manifest.ttl lib/lv2/hushwave.lv2/hushwave.ttl \
  share/hushwave/pipewire/hushwave-karaoke.conf lib/systemd/user/hushwave-karaoke.service; do
  if [ ! -s "$root/$f" ]; then
    echo "check-install: $f was not installed" >&2
    exit 1
  fi
done
desktop-file-validate "$root/share/applications/$id.desktop"
appstreamcli validate --no-net "$root/share/metainfo/$id.metainfo.xml" >/dev/null

if ! cpack -G DEB -B "$scratch" --config "$build/CPackConfig.cmake" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  exit 1
fi
deb=$(ls "$scratch"/hushwave_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libqt6network6 libc6; do
  if ! grep -q "$lib" <<<"$depends"; then
    echo "check-install: the package does not depend on $lib: $depends" >&2
    exit 1
  fi
done
contents=$(dpkg-deb -c "$deb")
for f in usr/bin/hushwave usr/bin/hushwave-cli usr/share/applications/$id.desktop usr/lib/lv2/hushwave.lv2/hushwave.so \
  usr/share/hushwave/pipewire/hushwave-karaoke.conf; do
  if ! grep -q "\./$f\$" <<<"$contents"; then
    echo "check-install: the package lacks /$f" >&2
    exit 1
  fi
done
echo "check-install: $(basename "$deb") installs hushwave, hushwave-cli, the desktop files, the LV2 plugins and the karaoke output; depends: $depends"
