#!/usr/bin/env bash
# Sets everything up and runs every test:
#   1. a release build with warnings as errors, and all its tests;
#   2. from build 1: the QEMU boot test (a static tarnvel on a real kernel,
#      tests/qemu/), the rescue stick made and booted (tests/rescue/) and the
#      Debian package, built, unpacked and run (tests/package/), and the i386
#      package beside it (tests/rescue/check_i386_package.sh);
#   3. the same tests built with AddressSanitizer and UndefinedBehaviorSanitizer
#      (but flashrom's slowest whole-chip writes, which build 1 runs);
#   4. the test programs of build 1 once more under Valgrind's memcheck;
#   5. each fuzz target for a bounded time (FUZZ_SECONDS, default 20).
# Each step ends with a line "== step NAME: W s wall, C s CPU" (C: user and
# system time of its processes), and the run with the total, so that a run
# shows where its time goes; on a busy machine the wall time grows, the CPU
# time much less.
set -euo pipefail
cd "$(dirname "$0")"
run_start=$SECONDS

# cpu: user and system seconds of the finished child processes so far
# (`times` in this shell: a command substitution would ask a subshell).
times_file=$(mktemp)
boots=""
# Nothing is left running: a failed step waits for the boots started beside it.
trap 'rm -f "$times_file"; if [ -n "$boots" ]; then wait "$boots" 2>/dev/null || true; fi' EXIT
read_cpu() {
  times >"$times_file"
  cpu=$(awk 'NR == 2 { split($1, u, /[ms]/); split($2, s, /[ms]/); printf "%.0f", u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$times_file")
}
step() {
  local name=$1 start=$SECONDS before
  shift
  read_cpu
  before=$cpu
  "$@"
  read_cpu
  echo "== step $name: $((SECONDS - start)) s wall, $((cpu - before)) s CPU"
}

step setup scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)

# -O2: GCC 12 gives false -Wrestrict/-Wstringop warnings from std::string at -O3.
# ctest runs each test program as 4 shards (serprog_tests a process a case):
# a process a test case costs a tenth of a second of CPU under the sanitizers.
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" -DTARNVEL_WERROR=ON \
  -DTARNVEL_TEST_SHARDS=4
step release-build cmake --build build/release -j"$jobs"
step release-tests ctest --test-dir build/release --output-on-failure -j"$jobs"

# The QEMU boots keep one core busy each, one after the other: they run
# beside the package checks and the sanitizer build, which go at a lower
# priority so that a boot keeps its core and its time limits. Their lines
# follow the build's.
boot_log=build/boots.log
(
  step qemu-boot tests/qemu/boot_test.sh build/release
  step rescue-boot tests/rescue/boot_test.sh build/release
) >"$boot_log" 2>&1 &
boots=$!
step package nice -n 10 tests/package/check_package.sh build/release
step i386-package nice -n 10 tests/rescue/check_i386_package.sh build/release

# The benchmarks are built once, in build 1. flashrom's whole-chip writes of
# the three slowest parts run only there too: they take a loopback round
# trip for every byte (half a minute of real time), and the serprog server
# code they reach is the same that the other parts' writes run here.
cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNVEL_WERROR=ON -DTARNVEL_SANITIZE=ON \
  -DTARNVEL_BENCHMARKS=OFF -DTARNVEL_TEST_SHARDS=4
step sanitize-build nice -n 10 cmake --build build/sanitize -j"$jobs"
boots_status=0
wait "$boots" || boots_status=$?
boots=""
cat "$boot_log"
if [ "$boots_status" -ne 0 ]; then
  echo "run-tests: the QEMU boot tests failed (status $boots_status)"
  exit 1
fi
step sanitize-tests ctest --test-dir build/sanitize --output-on-failure -j"$jobs" \
  -E 'FlashromWritesThePart\.WritesAndVerifiesARandomImage/(M25P10|M25P05|SST25VF512)'

step memcheck scripts/memcheck.sh build/release

step fuzz fuzz/run.sh "${FUZZ_SECONDS:-20}"
read_cpu
echo "== all steps: $((SECONDS - run_start)) s wall, $cpu s CPU"
