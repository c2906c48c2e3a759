#!/usr/bin/env bash
# Key change of generated 44.1 kHz 16-bit stereo songs of 4, 16 and 32 minutes at +2, -3, +7 and -7,
# side by side in the same run with SoundTouch's soundstretch on the same files: median wall time
# and its ratio to soundstretch's, median processor time (user + system, which other work on a
# shared machine disturbs less), peak memory of both, for the default (linked) method, and the
# classic one (--classic-key) beside it. Then how the times grow with the length (from the least
# disturbed runs), the goals for the default method (peak below 64 MB, 32 minutes within 8.5 times
# 4 minutes, never slower than soundstretch), the whole-file version the streaming stage replaced
# at +7 for comparison, and the inner loops.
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

# timed NAME RUNS CMD...: runs CMD RUNS times; sets TIME_<NAME> and CPU_<NAME> (median wall and
# processor seconds), FAST_<NAME> and FASTCPU_<NAME> (the least disturbed run's) and RSS_<NAME>
# (largest peak RSS, KiB).
timed() {
  local name=$1 count=$2; shift 2
  local walls=() cpus=() rss=0 start end usage
  usage=$(mktemp)
  for ((k = 0; k < count; k++)); do
    start=$(date +%s%N)
    /usr/bin/time -o "$usage" -f "%U %S %M" "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    read -r user system peak <"$usage"
    walls+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", (b - a) / 1e9 }')")
    cpus+=("$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')")
    ((peak > rss)) && rss=$peak
  done
  rm -f "$usage"
  printf -v "TIME_$name" '%s' "$(median "${walls[@]}")"
  printf -v "CPU_$name" '%s' "$(median "${cpus[@]}")"
  printf -v "FAST_$name" '%s' "$(printf '%s\n' "${walls[@]}" | sort -g | head -n 1)"
  printf -v "FASTCPU_$name" '%s' "$(printf '%s\n' "${cpus[@]}" | sort -g | head -n 1)"
  printf -v "RSS_$name" '%s' "$rss"
}

shifts=(2 -3 7 -7)
declare -A ours_time ours_cpu ours_rss ours_fast ours_fastcpu st_time st_cpu st_rss st_fast st_fastcpu
echo "Key change, median of $runs runs (ratio: hushwave's / soundstretch's; peak RSS in MB)"
printf '  %4s %6s %-8s %10s %13s %6s   %10s %13s %6s   %9s %13s\n' min shift method "wall: ours" soundstretch ratio \
  "cpu: ours" soundstretch ratio "RSS: ours" soundstretch
for m in "${minutes[@]}"; do
  for s in "${shifts[@]}"; do
    # The three in turn within each case, so that a disturbance of the machine meets all of them.
    timed ours "$runs" "$bench" shift "$work/song$m.wav" "$work/ours.wav" "$s"
    timed classic "$runs" "$bench" shift "$work/song$m.wav" "$work/ours.wav" "$s" classic
    timed st "$runs" soundstretch "$work/song$m.wav" "$work/st.wav" "-pitch=$s"
    ours_time[$m,$s]=$TIME_ours ours_cpu[$m,$s]=$CPU_ours ours_rss[$m,$s]=$RSS_ours
    ours_fast[$m,$s]=$FAST_ours ours_fastcpu[$m,$s]=$FASTCPU_ours
    st_time[$m,$s]=$TIME_st st_cpu[$m,$s]=$CPU_st st_rss[$m,$s]=$RSS_st
    st_fast[$m,$s]=$FAST_st st_fastcpu[$m,$s]=$FASTCPU_st
    for method in linked classic; do
      if [ $method = linked ]; then wall=$TIME_ours cpu=$CPU_ours rss=$RSS_ours; else
        wall=$TIME_classic cpu=$CPU_classic rss=$RSS_classic; fi
      printf '  %4d %+6d %-8s %9.3fs %12.3fs %6s   %9.3fs %12.3fs %6s   %6s MB %10s MB\n' "$m" "$s" $method "$wall" \
        "$TIME_st" "$(ratio "$wall" "$TIME_st")" "$cpu" "$CPU_st" "$(ratio "$cpu" "$CPU_st")" "$(mb "$rss")" \
        "$(mb "$RSS_st")"
    done
  done
done
rm -f "$work/ours.wav" "$work/st.wav"

first=${minutes[0]}
echo
# Other work on the machine only ever adds time, so the growth is taken from each case's least
# disturbed run.
echo "Growth with length of the default method: fastest run at N minutes / at $first minutes (linear: N / $first), wall / cpu"
for s in "${shifts[@]}"; do
  line=$(printf '  %+3d' "$s")
  for m in "${minutes[@]:1}"; do
    line+=$(printf '   %2d min: ours %6s / %6s, soundstretch %6s / %6s' "$m" \
      "$(ratio "${ours_fast[$m,$s]}" "${ours_fast[$first,$s]}")" \
      "$(ratio "${ours_fastcpu[$m,$s]}" "${ours_fastcpu[$first,$s]}")" \
      "$(ratio "${st_fast[$m,$s]}" "${st_fast[$first,$s]}")" "$(ratio "${st_fastcpu[$m,$s]}" "${st_fastcpu[$first,$s]}")")
  done
  echo "$line"
done

echo
echo "Goals (default method)"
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
  g=$(ratio "${ours_fast[$last,$s]}" "${ours_fast[$first,$s]}")
  awk -v a="$g" -v b="$growth" 'BEGIN { exit !(a > b) }' && growth=$g
  g=$(ratio "${ours_fastcpu[$last,$s]}" "${ours_fastcpu[$first,$s]}")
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
  timed whole 1 "$bench" whole "$work/song$m.wav" "$work/whole.wav" 7
  printf '  %4d min  %8.3fs  %9s MB   (streaming: %.3fs, %s MB)\n' "$m" "$TIME_whole" "$(mb "$RSS_whole")" \
    "${ours_time[$m,7]}" "$(mb "${ours_rss[$m,7]}")"
  rm -f "$work/whole.wav"
done

echo
echo "Inner loops"
"$bench" --benchmark_min_time=0.3 2>/dev/null | sed -n '/^BM_/p'
