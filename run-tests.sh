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
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)

# -O2: GCC 12 gives false -Wrestrict/-Wstringop warnings from std::string at -O3.
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" -DTARNVEL_WERROR=ON
cmake --build build/release -j"$jobs"
ctest --test-dir build/release --output-on-failure -j"$jobs"
tests/qemu/boot_test.sh build/release
tests/rescue/boot_test.sh build/release
tests/package/check_package.sh build/release
tests/rescue/check_i386_package.sh build/release

# The benchmarks are built once, in build 1. flashrom's whole-chip writes of
# the three slowest parts run only there too: they take a loopback round
# trip for every byte (half a minute of real time), and the serprog server
# code they reach is the same that the other parts' writes run here.
cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNVEL_WERROR=ON -DTARNVEL_SANITIZE=ON \
  -DTARNVEL_BENCHMARKS=OFF
cmake --build build/sanitize -j"$jobs"
ctest --test-dir build/sanitize --output-on-failure -j"$jobs" \
  -E 'FlashromWritesThePart\.WritesAndVerifiesARandomImage/(M25P10|M25P05|SST25VF512)'

scripts/memcheck.sh build/release

fuzz/run.sh "${FUZZ_SECONDS:-20}"
