#!/usr/bin/env bash
# Decoding compressed songs, against the ffmpeg tool in the same run, and what decoding adds to a
# whole vocal-removal run.
#  1. A generated 4-minute 44.1 kHz stereo song encoded once as MP3 (LAME, 192 kb/s) and M4A
#     (AAC, 192 kb/s); then `decodetowave` (our decoder, 24-bit WAV) against
#     `ffmpeg -i song.mp3 song.wav` (16-bit WAV, its default) and `ffmpeg … -c:a pcm_s24le`
#     (the same 24-bit output as ours).
#  2. `hushwave-cli -m remove song.mp3` against `decodetowave song.mp3 song.wav` followed by
#     `hushwave-cli -m remove song.wav`.
# Wall and processor time are the medians of RUNS runs; peak RSS the largest seen. The machine is
# shared: the processor-time ratio is the steadier figure when others are busy.
# Usage: bench/run-decode.sh [BUILD_DIR] [RUNS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
runs=${2:-5}
. "$here/lib.sh"
decoder=$build/bench/decodetowave
cli=$build/cli/hushwave-cli
need_binary "$decoder"
need_binary "$cli"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
make_song "$work/source.wav" 240
ffmpeg -nostdin -v error -y -i "$work/source.wav" -c:a libmp3lame -b:a 192k "$work/song.mp3"
ffmpeg -nostdin -v error -y -i "$work/source.wav" -c:a aac -b:a 192k "$work/song.m4a"
mkdir -p "$work/out" "$work/out2"

# once NAME CMD...: one run of CMD; appends its wall time, processor time (user + system) and peak
# RSS to the lists of NAME. The commands of a table take turns run by run, so that a change in the
# machine's load falls on all of them alike.
declare -A walls cpus peaks
once() {
  local name=$1 usage start end; shift
  usage=$(mktemp)
  start=$(date +%s%N)
  /usr/bin/time -o "$usage" -f "%U %S %M" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  end=$(date +%s%N)
  read -r user system peak < <(tail -n 1 "$usage")
  rm -f "$usage"
  walls[$name]+="$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", (b - a) / 1e9 }') "
  cpus[$name]+="$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }') "
  [ "$peak" -gt "${peaks[$name]:-0}" ] && peaks[$name]=$peak
  return 0
}
median() { printf '%s\n' $1 | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

header() {
  echo "$1"
  printf '  %-56s %8s %6s %8s %6s %12s\n' command wall ratio cpu ratio "peak RSS"
}
row() { # label name peer-name
  local w c pw pc
  w=$(median "${walls[$2]}") c=$(median "${cpus[$2]}") pw=$(median "${walls[$3]}") pc=$(median "${cpus[$3]}")
  printf '  %-56s %7.3fs %6s %7.3fs %6s %8d KiB\n' "$1" "$w" "$(ratio "$w" "$pw")" "$c" "$(ratio "$c" "$pc")" \
    "${peaks[$2]}"
}

for ext in mp3 m4a; do
  for ((k = 0; k < runs; k++)); do
    once "ours$ext" "$decoder" "$work/song.$ext" "$work/ours.wav"
    once "peer$ext" ffmpeg -nostdin -v error -y -i "$work/song.$ext" "$work/peer.wav"
    once "peer24$ext" ffmpeg -nostdin -v error -y -i "$work/song.$ext" -c:a pcm_s24le "$work/peer24.wav"
  done
done

mkdir -p "$work/decoded"
decode_then_run() {
  "$decoder" "$work/song.mp3" "$work/decoded/song.wav" && "$cli" -q -m remove -o "$work/out2" "$work/decoded/song.wav"
}
export -f decode_then_run
export decoder cli work
for ((k = 0; k < runs; k++)); do
  once mp3run "$cli" -q -m remove -o "$work/out" "$work/song.mp3"
  once split bash -c decode_then_run
done
[ -s "$work/out/song_rem.wav" ] || { echo "hushwave-cli wrote no song_rem.wav from song.mp3" >&2; exit 1; }

header "Decoding a 4-minute stereo song, median of $runs runs (ratios: / ffmpeg -i song.x song.wav)"
for ext in mp3 m4a; do
  row "decodetowave song.$ext (24-bit)" "ours$ext" "peer$ext"
  row "ffmpeg -i song.$ext song.wav (16-bit)" "peer$ext" "peer$ext"
  row "ffmpeg -i song.$ext -c:a pcm_s24le song.wav" "peer24$ext" "peer$ext"
done
echo
header "Vocal removal of the MP3, median of $runs runs (ratios: / decoding plus the WAV run)"
row "hushwave-cli -m remove song.mp3" mp3run split
row "decodetowave song.mp3 + hushwave-cli -m remove song.wav" split split
