#!/usr/bin/env bash
# Valgrind's memcheck over the tests. Any error valgrind reports in any
# process, a definite or possible leak included, fails the run.
#
# Usage: scripts/memcheck.sh [BUILD_DIR]
# With BUILD_DIR (a build without sanitizers, such as the test command's
# build/release), its test programs are brought up to date and checked;
# without, the script makes a build of its own, build/memcheck
# (RelWithDebInfo, no sanitizers), whose debug information gives the
# reports file and line.
#
# What runs, two programs at a time (with $TARNVEL_SLOTS, one in each free
# slot: scripts/with-slot.sh):
# - The in-process test programs, whole: ati_tests, core_tests, device_tests,
#   sim_tests; linux_tests, with the tarnvel runs it starts traced too,
#   except TerminalTest.StopGivesTheTerminalBackAndContinueTakesItAgain
#   (under valgrind a SIGTSTP does not stop the child, which that test
#   waits for); serprog_tests with its tarnvel-sim servers traced, except
#   the Flashrom* tests, which drive the programmer from flashrom, an outside
#   program, in real time.
# - scenario_tests under valgrind, with every tarnvel-sim it starts under
#   valgrind too (TARNVEL_SIM_WRAPPER, read by tests/support/scenario.h),
#   over the subsets SCENARIOS_SERIAL, SCENARIOS_PARALLEL, SCENARIOS_READ and
#   SCENARIOS_NV
#   below: the entry, the adapter list, save, checksum and model commands
#   once each; every parallel programming algorithm and every serial
#   procedure family writing a good image; the parallel programming
#   failures (an erase that never ends, a stuck byte, unconfirmed segments,
#   a part unlocked and put back); a restart; and the fault matrix of the
#   controller's own serial protocol (its faults and power cuts). Under
#   valgrind a simulator run costs one to eight seconds, so the whole
#   scenario suite would take about twenty minutes on two cores.
#
# On two cores the valgrind runs take about five and a half minutes; a
# build of its own about five more from scratch.
#
# Logs: BUILD_DIR/valgrind/, one file a process.
set -euo pipefail
command -v valgrind >/dev/null || { echo "memcheck: valgrind is not installed"; exit 1; }
given=""
if [ $# -gt 0 ]; then given=$(cd "$1" && pwd); fi
cd "$(dirname "$0")/.."
build=${given:-$(pwd)/build/memcheck}
jobs=2

SCENARIOS_SERIAL="SerialFlash.EachPartFamilyIsProgrammedWithItsProcedure:Procedures/FaultMatrix.*/Native"
SCENARIOS_SERIAL+=":EntryScenario.CommandLines"
SCENARIOS_PARALLEL="FlashWrite.WritesTheImageWithThePartsOwnAlgorithm"
SCENARIOS_PARALLEL+=":FlashWrite.SuccessWithRestartTextRestartsTheMachine:FlashFault.ProgrammingFailuresAreReportedAsFailures"
SCENARIOS_READ="SaveCommand.SavesTheSizeItIsAskedFor:ChecksumCommand.SumsTheDeclaredLengthAndFillsTheRestWithFF"
SCENARIOS_READ+=":ModelCommand.FromTheMakerBlock:ListAdapters.ParallelRows"
# NVIDIA: the fault matrix of byte programming (its faults and power cuts),
# a serial page flash on the bit-banged lines, a container's slot search.
SCENARIOS_NV="Procedures/NvFaultMatrix.*/ParallelByte:Procedures/NvFlashWrite.*/SerialPageC7"
SCENARIOS_NV+=":Slots/NvFlashContainer.*/SecondSlot"

if [ -z "$given" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNVEL_SANITIZE=OFF -DTARNVEL_WERROR=ON >/dev/null
elif grep -q "^TARNVEL_SANITIZE:BOOL=ON" "$build/CMakeCache.txt" 2>/dev/null; then
  echo "memcheck: $build is built with sanitizers, which valgrind cannot run"
  exit 1
fi
logs=$build/valgrind
cmake --build "$build" -j"$jobs" --target tarnvel-sim tarnvel make-bios-image \
  ati_tests core_tests device_tests sim_tests linux_tests serprog_tests scenario_tests

rm -rf "$logs"
mkdir -p "$logs"
chmod 1777 "$logs"  # the refusal test runs tarnvel as an unprivileged user

export MEMCHECK_LOGS=$logs MEMCHECK_BUILD=$build
# --read-inline-info=no: valgrind does not read the inlined calls of the C
# library's debug information (libc6-dbg, which valgrind needs) at every
# start, a third of the start of each of the 165 processes; a report then
# names the function an inlined call sits in.
export MEMCHECK_OPTIONS="--tool=memcheck --error-exitcode=1 --leak-check=full --num-callers=40 --vgdb=no --read-inline-info=no"
export TARNVEL_SIM_WRAPPER="valgrind $MEMCHECK_OPTIONS --log-file=$logs/tarnvel-sim.%p.%n.log"
# A shell that starts the simulator's own valgrind is not traced itself.
export MEMCHECK_SKIP="*/sh,*/bash,*/dash,*/valgrind,*/valgrind.bin"

# One test program under valgrind: NAME PROGRAM TRACE-CHILDREN GTEST-FILTER.
# Log names carry %n: a child that changes user before it starts tarnvel
# needs a log file of its own, not the one valgrind opened for it at the fork.
run_one() {
  local name=$1 program=$2 children=$3 filter=$4 start=$SECONDS status=0
  # shellcheck disable=SC2086
  scripts/with-slot.sh valgrind $MEMCHECK_OPTIONS --trace-children="$children" --trace-children-skip="$MEMCHECK_SKIP" \
    --log-file="$MEMCHECK_LOGS/$name.%p.%n.log" \
    "$MEMCHECK_BUILD/$program" --gtest_filter="$filter" >"$MEMCHECK_LOGS/$name.out" 2>&1 || status=$?
  echo "memcheck: $name: status $status, $((SECONDS - start)) s"
  return "$status"
}
export -f run_one

failed=0
# With slots, every lane waits for one from the start (xargs -P0: all at once).
lanes_at_once=$jobs
[ -z "${TARNVEL_SLOTS:-}" ] || lanes_at_once=0
# Longest first, so that the two lanes end together.
printf '%s\n' \
  "ati ati_tests no *" \
  "core core_tests no *" \
  "scenarios-serial scenario_tests no $SCENARIOS_SERIAL" \
  "scenarios-parallel scenario_tests no $SCENARIOS_PARALLEL" \
  "scenarios-read scenario_tests no $SCENARIOS_READ" \
  "scenarios-nv scenario_tests no $SCENARIOS_NV" \
  "serprog serprog_tests yes -*Flashrom*" \
  "device device_tests no *" \
  "linux linux_tests yes -TerminalTest.StopGivesTheTerminalBackAndContinueTakesItAgain" \
  "sim sim_tests no *" |
  xargs -P"$lanes_at_once" -L1 bash -c 'run_one "$@"' _ || failed=1

for log in "$logs"/*.log; do
  if grep -q "ERROR SUMMARY: [1-9]" "$log"; then
    echo "memcheck: errors in $log:"
    cat "$log"
    failed=1
  fi
done
for out in "$logs"/*.out; do
  if grep -q "^\[  FAILED  \]" "$out"; then
    echo "memcheck: failing tests in $out:"
    grep "^\[  FAILED  \]" "$out"
    failed=1
  fi
done
if [ "$failed" -ne 0 ]; then
  echo "memcheck: FAILED (logs in $logs)"
  exit 1
fi
echo "memcheck: no errors ($(grep -l "ERROR SUMMARY" "$logs"/*.log | wc -l) processes checked)"
