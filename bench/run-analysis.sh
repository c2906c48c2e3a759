#!/usr/bin/env bash
# What the analysis of where the voice sits costs, against one vocal-removal pass at N = 16384 over
# the same generated 4-minute 44.1 kHz 16-bit stereo song, measured in turns in the same run: the
# engine's pass alone (vocalcancel_bench --pass), and hushwave-cli -q with and without its
# normalisation. The analysis is timed alone (AnalyseSong with the default views) and with the
# suggestion (SuggestVoiceSettings). Wall and processor (user + system) time, medians.
# Then one frame added to a histogram per frame length, as the live preview would per block.
# Usage: bench/run-analysis.sh [BUILD_DIR] [RUNS]   (BUILD_DIR configured with -DHUSHWAVE_BUILD_BENCH=ON)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
runs=${2:-7}
. "$here/lib.sh"
analysis=$build/bench/analysis_bench
pass=$build/bench/vocalcancel_bench
cli=$build/cli/hushwave-cli
for b in "$analysis" "$pass" "$cli"; do need_binary "$b"; done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
song=$work/song.wav
make_song "$song" 240
mkdir "$work/out"

# Rounds take every command in turn, so a slow patch of a busy machine hits all of them.
for ((r = 0; r < runs; r++)); do
  run pass "$pass" --pass "$song" "$work/out/pass.wav" 0 16384
  run analyse "$analysis" --analyse "$song"
  run cli "$cli" -q --no-normalize -o "$work/out" "$song"
  run suggest "$analysis" --suggest "$song"
  run clinorm "$cli" -q -o "$work/out" "$song"
done

passWall=$(median 1 pass)
passCpu=$(median 2 pass)
echo "Analysis of a 4-minute stereo song against one vocal-removal pass (N = 16384), median of $runs runs"
printf '  %-36s %8s %8s %13s %13s\n' "" wall cpu "wall / pass" "cpu / pass"
for key in pass cli clinorm analyse suggest; do
  case $key in
    pass) label="removal pass (engine, N 16384)" ;;
    cli) label="hushwave-cli -q --no-normalize" ;;
    clinorm) label="hushwave-cli -q (with normalising)" ;;
    analyse) label="analysis (AnalyseSong)" ;;
    suggest) label="analysis + SuggestVoiceSettings" ;;
  esac
  wall=$(median 1 "$key")
  cpu=$(median 2 "$key")
  printf '  %-36s %7.3fs %7.2fs %13s %13s\n' "$label" "$wall" "$cpu" "$(ratio "$wall" "$passWall")" "$(ratio "$cpu" "$passCpu")"
done
cliWall=$(median 1 cli)
echo "  analysis / hushwave-cli -q --no-normalize (wall): $(ratio "$(median 1 analyse)" "$cliWall")"
echo "  budget: the analysis at most 0.75 of one removal pass"
echo "  the suggestion for this song: $("$analysis" --suggest "$song")"

echo
echo "One frame added to a histogram (window, joint FFT, locate, add), per frame length"
"$analysis" --benchmark_format=csv --benchmark_min_time=0.3 2>/dev/null |
  awk -F, '/^"BM_AddFrame/ { split($1, part, /[\/"]/); us = $3 / 1000
    printf "  N %5d  %8.1f us  (%.2f %% of the audio of its hop of N / 2 at 44.1 kHz)\n", part[3], us, 100 * us / (part[3] / 2 / 44100 * 1e6) }'
