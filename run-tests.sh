#!/usr/bin/env bash
# Sets everything up and runs every test:
#   1. a release build with warnings as errors, and all its tests;
#   2. from build 1: the QEMU boot test (a static tarnvel on a real kernel,
#      tests/qemu/), the rescue stick made and booted (tests/rescue/) and the
#      Debian package, built, unpacked and run (tests/package/), and the i386
#      package beside it (tests/rescue/check_i386_package.sh);
#   3. the same tests built by clang with AddressSanitizer and
#      UndefinedBehaviorSanitizer (but flashrom's slowest whole-chip writes,
#      which build 1 runs); the fuzz targets are built in the same build;
#   4. the test programs of build 1 once more under Valgrind's memcheck, and
#      beside them each fuzz target of build 3 for a bounded time
#      (FUZZ_SECONDS, default 20).
# Each step ends with a line "== step NAME: W s wall, C s CPU" (C: user and
# system time of its processes), and the run with the total, so that a run
# shows where its time goes; on a busy machine the wall time grows, the CPU
# time much less.
set -euo pipefail
cd "$(dirname "$0")"
run_start=$SECONDS

# cpu: user and system seconds of the finished child processes so far
# (`times` in this shell: a command substitution would ask a subshell).
# The boots run in a subshell beside the main one: each shell reads its own
# file.
times_dir=$(mktemp -d)
boots=""
# Nothing is left running: a failed step waits for the boots started beside it.
wait_for_boots() {
  while [ -n "$boots" ] && kill -0 "$boots" 2>/dev/null; do sleep 1; done
}
trap 'wait_for_boots; rm -rf "$times_dir"' EXIT
read_cpu() {
  local file=$times_dir/$BASHPID
  times >"$file"
  cpu=$(awk 'NR == 2 { split($1, u, /[ms]/); split($2, s, /[ms]/); printf "%.0f", u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$file")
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

# Build 1 has the Debian package's flags (dpkg-buildflags: -g -O2, fortified
# calls, stack protector, relro and bind-now): its tests run the programs as
# the package ships them, and the package is made from it. (-O2: GCC 12 gives
# false -Wrestrict/-Wstringop warnings from std::string at -O3.)
# ctest runs each test program as 4 shards (serprog_tests a process a case):
# a process a test case costs a tenth of a second of CPU under the sanitizers.
# Both builds compile sixteen files at a time as one, a test program whole
# (CMake's unity build): most of a file's compile time goes to the headers it
# shares with its neighbours. lld links the test programs in a fraction of GNU ld's time.
build_options=(-DCMAKE_UNITY_BUILD=ON -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DTARNVEL_WERROR=ON -DTARNVEL_TEST_SHARDS=4)
scripts/configure.sh . build/release "${build_options[@]}" -DCMAKE_BUILD_TYPE=None -DTARNVEL_DEBIAN_FLAGS=ON
step release-build cmake --build build/release -j"$jobs"
# Twice as many tests as cores: flashrom's serprog runs mostly wait on
# loopback, and their wait would leave a core idle.
tests_at_once=$((2 * jobs))
step release-tests ctest --test-dir build/release --output-on-failure -j"$tests_at_once"

# The QEMU boots keep one core busy each, one after the other: they run
# beside the package checks and the sanitizer build, which go at a lower
# priority so that a boot keeps its core and its time limits. Their lines
# follow the build's. They are not this shell's child (the shell in between
# ends at once), so that their CPU time is not counted in the step during
# which they end: they write their status and CPU time to boots.status.
boot_log=build/boots.log
boot_result=$times_dir/boots.status
(
  (
    trap 'status=$?; read_cpu; echo "$status $cpu" >"$boot_result"' EXIT
    step qemu-boot tests/qemu/boot_test.sh build/release
    RESCUE_BOOTS_AT_ONCE=1 step rescue-boot tests/rescue/boot_test.sh build/release
  ) >"$boot_log" 2>&1 &
  echo $! >"$times_dir/boots.pid"
)
boots=$(cat "$times_dir/boots.pid")
step package nice -n 10 tests/package/check_package.sh build/release
step i386-package nice -n 10 tests/rescue/check_i386_package.sh build/release

# The benchmarks are built once, in build 1. flashrom's whole-chip writes of
# the three slowest parts run only there too: they take a loopback round
# trip for every byte (half a minute of real time), and the serprog server
# code they reach is the same that the other parts' writes run here.
# clang: libFuzzer needs it, and its instrumented build takes two thirds of
# GCC's time.
scripts/configure.sh . build/sanitize "${build_options[@]}" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARNVEL_SANITIZE=ON -DTARNVEL_FUZZ=ON -DTARNVEL_BENCHMARKS=OFF
step sanitize-build nice -n 10 cmake --build build/sanitize -j"$jobs"
wait_for_boots
boots=""
cat "$boot_log"
read -r boots_status boots_cpu <"$boot_result" 2>/dev/null || boots_status=1
if [ "$boots_status" -ne 0 ]; then
  echo "run-tests: the QEMU boot tests failed (status $boots_status)"
  exit 1
fi
step sanitize-tests ctest --test-dir build/sanitize --output-on-failure -j"$tests_at_once" \
  -E 'FlashromWritesThePart\.WritesAndVerifiesARandomImage/(M25P10|M25P05|SST25VF512)'

# Memcheck and the fuzz targets run side by side, each lane or target in a
# slot of its own, one slot a core (scripts/with-slot.sh): the fuzz targets,
# which let the lanes go first, fill the cores that memcheck's last lanes
# leave, and a target always has a whole core for its time. Their output
# follows, one after the other.
memcheck_and_fuzz() {
  local slots=$times_dir/slots i memcheck=0 fuzz=0
  mkdir -p "$slots"
  for ((i = 0; i < jobs; i++)); do : >"$slots/slot.$i"; done
  # A job in the background starts with SIGINT and SIGQUIT ignored, which the
  # tests of the program's signal handling would see: they get them back.
  (trap - INT QUIT; TARNVEL_SLOTS=$slots exec scripts/memcheck.sh build/release) >build/memcheck.log 2>&1 &
  local memcheck_pid=$!
  TARNVEL_SLOTS=$slots TARNVEL_SLOT_YIELD=1 fuzz/run.sh "${FUZZ_SECONDS:-20}" --build build/sanitize >build/fuzz.log 2>&1 || fuzz=$?
  wait "$memcheck_pid" || memcheck=$?
  cat build/memcheck.log build/fuzz.log
  [ "$memcheck" -eq 0 ] && [ "$fuzz" -eq 0 ]
}
step memcheck+fuzz memcheck_and_fuzz
read_cpu
echo "== all steps: $((SECONDS - run_start)) s wall, $((cpu + boots_cpu)) s CPU"
