# Shared pieces of the peer-comparison scripts. Source it; needs sox and GNU time.

# make_song FILE [SECONDS]: a 44.1 kHz 16-bit stereo "song": a centre voice-like tone with
# vibrato, a left and a right instrument and a little noise, so that every stage has work to do.
make_song() {
  local file=$1 seconds=${2:-240}
  [ -s "$file" ] && return 0
  sox -q -n -r 44100 -b 16 -c 1 /tmp/hw-centre-$$.wav synth "$seconds" sine 330 sine 660 sine 990 vol 0.25
  sox -q -n -r 44100 -b 16 -c 1 /tmp/hw-left-$$.wav synth "$seconds" square 110 vol 0.15
  sox -q -n -r 44100 -b 16 -c 1 /tmp/hw-right-$$.wav synth "$seconds" sawtooth 220 pinknoise vol 0.1
  sox -q -M /tmp/hw-left-$$.wav /tmp/hw-right-$$.wav /tmp/hw-lr-$$.wav
  sox -q -m /tmp/hw-lr-$$.wav "|sox /tmp/hw-centre-$$.wav -p remix 1 1" "$file"
  rm -f /tmp/hw-centre-$$.wav /tmp/hw-left-$$.wav /tmp/hw-right-$$.wav /tmp/hw-lr-$$.wav
}

# measure NAME RUNS CMD...: runs CMD RUNS times, records the median wall time (s) and the
# largest peak RSS (KiB) in the globals TIME_<NAME> and RSS_<NAME>.
measure() {
  local name=$1 runs=$2; shift 2
  local times=() rss=0 start end peak rss_file
  rss_file=$(mktemp)
  for ((k = 0; k < runs; k++)); do
    start=$(date +%s%N)
    /usr/bin/time -o "$rss_file" -f "%M" "$@" >/dev/null 2>&1
    peak=$(tail -n 1 "$rss_file")
    end=$(date +%s%N)
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", (b - a) / 1e9 }')")
    [ "$peak" -gt "$rss" ] && rss=$peak
  done
  rm -f "$rss_file"
  local median
  median=$(printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  printf -v "TIME_$name" '%s' "$median"
  printf -v "RSS_$name" '%s' "$rss"
}

# ratio A B: A / B with three decimals.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.3f", a / b; else print "n/a" }'; }

# need_binary PATH: stops the script unless PATH is an executable the benchmark build made.
need_binary() {
  [ -x "$1" ] || { echo "no $1: build with -DHUSHWAVE_BUILD_BENCH=ON (see README)" >&2; exit 1; }
}

# run KEY CMD...: one run of CMD; appends its wall and CPU (user + system) seconds to $work/KEY
# (the caller's folder $work).
run() {
  local key=$1 start end; shift
  start=$(date +%s%N)
  /usr/bin/time -f "%U %S" -o "$work/cpu" "$@" >/dev/null
  end=$(date +%s%N)
  awk -v a="$start" -v b="$end" '{ printf "%.4f %.2f\n", (b - a) / 1e9, $1 + $2 }' "$work/cpu" >>"$work/$key"
}
# median COLUMN KEY: the median of column 1 (wall) or 2 (CPU) of the runs recorded under KEY.
median() { sort -g -k"$1" "$work/$2" | awk -v c="$1" '{ a[NR] = $c } END { print a[int((NR + 1) / 2)] }'; }

# desktop_session: a scratch folder $work, removed on exit, holding the settings and runtime
# folders of a desktop program run by the benchmark, so that it never touches the user's own; the
# update check is off there.
desktop_session() {
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  # An answer to the first start's question about the update check, so that no box comes up.
  mkdir -p "$XDG_CONFIG_HOME/Tallowmere/Hushwave"
  printf '[Network]\nUpdateCheck=0\n' >"$XDG_CONFIG_HOME/Tallowmere/Hushwave/Hushwave.ini"
}
