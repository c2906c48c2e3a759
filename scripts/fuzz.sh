#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz and runs them.
#   scripts/fuzz.sh [--parallel] [SECONDS] [TARGET...]
# TARGET is waveread (the WAV reader and writer) or decode (the decoder adapter); both by default,
# one after the other, or at the same time with --parallel. SECONDS is each target's run time
# (default 60; 0 only builds). Each target's working corpus grows in build-fuzz/corpus/TARGET,
# seeded from its corpus under fuzz/; inputs that crash land in build-fuzz/artifacts/TARGET/, and
# the exit status is then not 0. HUSHWAVE_FUZZ_BUILD names another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
parallel=0
if [ "${1:-}" = "--parallel" ]; then
  parallel=1
  shift
fi
seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(waveread decode)
build="${HUSHWAVE_FUZZ_BUILD:-build-fuzz}"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DHUSHWAVE_BUILD_FUZZ=ON \
  -DHUSHWAVE_BUILD_TESTS=OFF -DHUSHWAVE_BUILD_GUI=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target waveread_fuzz decode_fuzz
[ "$seconds" -gt 0 ] || exit 0

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
run() {
  local target="$1" options
  case "$target" in
    waveread) options=(fuzz/corpus -dict=fuzz/waveread.dict -max_len=4096) ;;
    # A few hundred milliseconds of each format; a decoder may take a while over a hostile file.
    decode) options=(fuzz/decode_corpus -max_len=16384 -timeout=20 -rss_limit_mb=2048) ;;
    *)
      echo "fuzz.sh: no target '$target' (waveread, decode)" >&2
      return 2
      ;;
  esac
  mkdir -p "$build/corpus/$target" "$build/artifacts/$target"
  "$build/fuzz/${target}_fuzz" "$build/corpus/$target" "${options[@]}" -max_total_time="$seconds" \
    -artifact_prefix="$build/artifacts/$target/" -print_final_stats=1
}

status=0
if [ "$parallel" -eq 1 ]; then
  pids=()
  for target in "${targets[@]}"; do
    run "$target" >"$build/$target.log" 2>&1 &
    pids+=($!)
  done
  for i in "${!pids[@]}"; do
    failed=0
    wait "${pids[$i]}" || failed=1
    # Each target's account, one after the other, as a run one after the other prints it.
    cat "$build/${targets[$i]}.log"
    if [ "$failed" -eq 1 ]; then
      echo "fuzz.sh: ${targets[$i]} failed; see $build/${targets[$i]}.log" >&2
      status=1
    fi
  done
else
  for target in "${targets[@]}"; do
    run "$target" || status=1
  done
fi
exit "$status"
