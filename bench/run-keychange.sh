#!/usr/bin/env bash
# Key change of generated 44.1 kHz 16-bit stereo songs of 4, 16 and 32 minutes at +2, -3, +7 and -7,
# side by side in the same run with SoundTouch's soundstretch on the same files: median wall time
# and its ratio to soundstretch's, median processor time (user + system, which other work on a
# shared machine disturbs less), peak memory of both. Then how the times grow with the length, the
# goals (peak below 64 MB, 32 minutes within 8.5 times 4 minutes, never slower than soundstretch),
# the whole-file version the stage replaced at +7 for comparison, and the inner loops.
# Usage: bench/run-keychange.sh [BUILD_DIR] [RUNS] [MINUTES...]
#        (BUILD_DIR configured with -DHUSHWAVE_BUILD_BENCH=ON; MINUTES default 4 16 32)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
runs=${2:-3}
minutes=("${@:3}")
[ ${#minutes[@]} -gt 0 ] || minutes=(4 16 32)
. "$here/lib.sh"
bench=$build/bench/keychange_bench
need_binary "$bench"
command -v soundstretch >/dev/null || { echo "soundstretch is missing: run scripts/install-deps.sh" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The longer songs are the 4-minute one repeated: the same music, only longer.
"$bench" song "$work/song4.wav" 240
for m in "${minutes[@]}"; do
  [ -s "$work/song$m.wav" ] && continue
  if (( m % 4 == 0 )); then
    copies=()
    for ((k = 0; k < m / 4; k++)); do copies+=("$work/song4.wav"); done
    sox -q "${copies[@]}" "$work/song$m.wav"
  else
    "$bench" song "$work/song$m.wav" $((m * 60))
  fi
done

mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# timed NAME RUNS CMD...: like measure in lib.sh, and the median processor time in CPU_<NAME>.
timed() {
  local name=$1 count=$2; shift 2
  local cpus=() times_file
  times_file=$(mktemp)
  measure "$name" "$count" /usr/bin/time -a -o "$times_file" -f "%U %S" "$@"
  while read -r user system; do cpus+=("$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')"); done <"$times_file"
  rm -f "$times_file"
  printf -v "CPU_$name" '%s' "$(median "${cpus[@]}")"
}

shifts=(2 -3 7 -7)
declare -A ours_time ours_cpu ours_rss st_time st_cpu st_rss
echo "Key change, median of $runs runs (ratio: hushwave's / soundstretch's; peak RSS in MB)"
printf '  %4s %6s %10s %13s %6s   %10s %13s %6s   %9s %13s\n' min shift "wall: ours" soundstretch ratio \
  "cpu: ours" soundstretch ratio "RSS: ours" soundstretch
for m in "${minutes[@]}"; do
  for s in "${shifts[@]}"; do
    timed ours "$runs" "$bench" shift "$work/song$m.wav" "$work/ours.wav" "$s"
    timed st "$runs" soundstretch "$work/song$m.wav" "$work/st.wav" "-pitch=$s"
    ours_time[$m,$s]=$TIME_ours ours_cpu[$m,$s]=$CPU_ours ours_rss[$m,$s]=$RSS_ours
    st_time[$m,$s]=$TIME_st st_cpu[$m,$s]=$CPU_st st_rss[$m,$s]=$RSS_st
    printf '  %4d %+6d %9.3fs %12.3fs %6s   %9.3fs %12.3fs %6s   %6s MB %10s MB\n' "$m" "$s" "$TIME_ours" "$TIME_st" \
      "$(ratio "$TIME_ours" "$TIME_st")" "$CPU_ours" "$CPU_st" "$(ratio "$CPU_ours" "$CPU_st")" \
      "$(mb "$RSS_ours")" "$(mb "$RSS_st")"
  done
done
rm -f "$work/ours.wav" "$work/st.wav"

first=${minutes[0]}
echo
echo "Growth with length: time at N minutes / time at $first minutes (linear: N / $first), wall and cpu"
for s in "${shifts[@]}"; do
  line=$(printf '  %+3d' "$s")
  for m in "${minutes[@]:1}"; do
    line+=$(printf '   %2d min: ours %6s / %6s, soundstretch %6s / %6s' "$m" \
      "$(ratio "${ours_time[$m,$s]}" "${ours_time[$first,$s]}")" "$(ratio "${ours_cpu[$m,$s]}" "${ours_cpu[$first,$s]}")" \
      "$(ratio "${st_time[$m,$s]}" "${st_time[$first,$s]}")" "$(ratio "${st_cpu[$m,$s]}" "${st_cpu[$first,$s]}")")
  done
  echo "$line"
done

echo
echo "Goals"
peak=0 slower=0 worst=0
for key in "${!ours_rss[@]}"; do
  (( ours_rss[$key] > peak )) && peak=${ours_rss[$key]}
  awk -v a="${ours_time[$key]}" -v b="${st_time[$key]}" 'BEGIN { exit !(a > b) }' && slower=$((slower + 1))
  r=$(ratio "${ours_time[$key]}" "${st_time[$key]}")
  awk -v a="$r" -v b="$worst" 'BEGIN { exit !(a > b) }' && worst=$r
done
verdict() { if [ "$1" -eq 1 ]; then echo met; else echo missed; fi; }
printf '  peak memory below 64 MB at every length: %s MB at most (%s)\n' "$(mb "$peak")" \
  "$(verdict "$(awk -v p="$peak" 'BEGIN { print (p < 65536) }')")"
last=${minutes[${#minutes[@]} - 1]}
growth=0 cpu_growth=0
for s in "${shifts[@]}"; do
  g=$(ratio "${ours_time[$last,$s]}" "${ours_time[$first,$s]}")
  awk -v a="$g" -v b="$growth" 'BEGIN { exit !(a > b) }' && growth=$g
  g=$(ratio "${ours_cpu[$last,$s]}" "${ours_cpu[$first,$s]}")
  awk -v a="$g" -v b="$cpu_growth" 'BEGIN { exit !(a > b) }' && cpu_growth=$g
done
printf '  %d minutes within 8.5 times %d minutes: wall %s at most (%s), cpu %s at most (%s)\n' "$last" "$first" \
  "$growth" "$(verdict "$(awk -v g="$growth" 'BEGIN { print (g <= 8.5) }')")" \
  "$cpu_growth" "$(verdict "$(awk -v g="$cpu_growth" 'BEGIN { print (g <= 8.5) }')")"
printf '  at most soundstretch'"'"'s time everywhere: worst ratio %s, slower in %d of %d (%s)\n' "$worst" "$slower" \
  "${#ours_time[@]}" "$(verdict "$((slower == 0))")"

echo
echo "The whole-file version it replaced, +7, one run each"
for m in "${minutes[@]}"; do
  measure whole 1 "$bench" whole "$work/song$m.wav" "$work/whole.wav" 7
  printf '  %4d min  %8.3fs  %9s MB   (streaming: %.3fs, %s MB)\n' "$m" "$TIME_whole" "$(mb "$RSS_whole")" \
    "${ours_time[$m,7]}" "$(mb "${ours_rss[$m,7]}")"
  rm -f "$work/whole.wav"
done

echo
echo "Inner loops"
"$bench" --benchmark_min_time=0.3 2>/dev/null | sed -n '/^BM_/p'
