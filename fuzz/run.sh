#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for SECONDS (default 60) from its
# seed corpus. Fails when a target reports any finding (a crash, a sanitizer
# report, a failed check, an input that runs longer than 10 s, memory over
# 2 GB) and prints the executions of each target.
#
# Usage: fuzz/run.sh [SECONDS] [--build DIR] [TARGET...]
#   SECONDS       time for each target (default 60)
#   --build DIR   build directory (default build/fuzz)
#   TARGET        e.g. fuzz_bndn_ini; default every fuzz/*.cpp
# FUZZ_OPTIONS: more libFuzzer options for every target (e.g. "-timeout=30").
# FUZZ_JOBS: how many targets run side by side (default: one a core); with
# TARNVEL_SLOTS, each waits for a free slot too (scripts/with-slot.sh).
# Needs: clang, libclang-rt-14-dev (libFuzzer), cmake, libtomlplusplus-dev.
# New inputs go to DIR/corpus/TARGET, findings to DIR/findings/TARGET,
# libFuzzer's output to DIR/logs/TARGET.log.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
seconds=60
build=$root/build/fuzz
targets=()
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --build=*) build=${1#--build=}; shift ;;
    -h|--help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    [0-9]*) seconds=$1; shift ;;
    *) targets+=("$1"); shift ;;
  esac
done
case $seconds in ''|*[!0-9]*) echo "run.sh: SECONDS must be a whole number, not '$seconds'" >&2; exit 2 ;; esac
if [ ${#targets[@]} -eq 0 ]; then
  for src in "$here"/*.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi
mkdir -p "$build"
build=$(cd "$build" && pwd)

# libFuzzer's runtime comes with libclang-rt-14-dev, which clang only recommends.
probe=$build/probe.cpp
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' > "$probe"
if ! command -v clang++ >/dev/null || ! clang++ -fsanitize=fuzzer,address,undefined "$probe" -o "$build/probe" 2>/dev/null; then
  echo "run.sh: clang++ cannot link a libFuzzer target; install clang and libclang-rt-14-dev" >&2
  exit 2
fi

jobs=${FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}
# A build that has the targets already (the test command's sanitizer build)
# is used as it is; else the folder becomes one of the targets alone.
if ! grep -q "^TARNVEL_FUZZ:BOOL=ON" "$build/CMakeCache.txt" 2>/dev/null; then
  cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARNVEL_FUZZ=ON -DTARNVEL_TESTS=OFF -DTARNVEL_BENCHMARKS=OFF >/dev/null
fi
cmake --build "$build" -j"$jobs" --target "${targets[@]}"

# Image inputs may be a little over 64 KB at once, so that a maker block or
# a pointer can sit at the very end of the window; text inputs grow to 4 KB.
length_options() {
  case $1 in
    fuzz_image_checks|fuzz_match_image_file|fuzz_model_command|fuzz_nv_rom|fuzz_nv_image_file|fuzz_inspect) echo "-max_len=70000 -len_control=0" ;;
    *) echo "-max_len=4096" ;;
  esac
}

# One fuzzer a core: the targets run side by side, their results are read
# in the order given.
run_target() {
  local target=$1 corpus=$build/corpus/$1 findings=$build/findings/$1 log=$build/logs/$1.log status=0
  rm -rf "$findings"
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  "$root/scripts/with-slot.sh" "$build/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 $(length_options "$target") \
    -print_final_stats=1 -artifact_prefix="$findings/" ${FUZZ_OPTIONS:-} "$corpus" "$here/corpus/$target" \
    >"$log" 2>&1 || status=$?
  echo "$status" >"$build/logs/$target.status"
}
echo "== ${#targets[@]} targets, ${seconds} s each, $jobs at a time"
running=0
for target in "${targets[@]}"; do
  rm -f "$build/logs/$target.status"
  run_target "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then wait -n || true; running=$((running - 1)); fi
done
wait

passed=0
failed=0
summary=()
for target in "${targets[@]}"; do
  findings=$build/findings/$target
  log=$build/logs/$target.log
  status=$(cat "$build/logs/$target.status" 2>/dev/null || echo 99)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  found=$(find "$findings" -maxdepth 1 -type f | wc -l)
  if [ "$status" -ne 0 ] || [ "$found" -ne 0 ]; then
    failed=$((failed + 1))
    echo "== $target: FINDING (exit status $status); libFuzzer's report, from $log:"
    grep -E -A30 '^==[0-9]+==ERROR|fuzz check failed|runtime error|ALARM|out-of-memory|deadly signal' "$log" | head -60 || true
    ls "$findings"
    summary+=("$(printf '%-24s %10s %10s  FINDING' "$target" "${runs:-?}" "${rate:-?}")")
  else
    passed=$((passed + 1))
    summary+=("$(printf '%-24s %10s %10s  ok' "$target" "$runs" "$rate")")
  fi
done

echo
printf '%-24s %10s %10s\n' target executions "per second"
printf '%s\n' "${summary[@]}"
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
