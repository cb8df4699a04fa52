#!/usr/bin/env bash
# Sets everything up and runs every test:
#   1. a release build with warnings as errors, and all its tests;
#   2. from build 1: the QEMU boot test (a static tarnvel on a real kernel,
#      tests/qemu/) and the Debian package, built, unpacked and run
#      (tests/package/);
#   3. the same tests built with AddressSanitizer and UndefinedBehaviorSanitizer;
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
tests/package/check_package.sh build/release

cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNVEL_WERROR=ON -DTARNVEL_SANITIZE=ON
cmake --build build/sanitize -j"$jobs"
ctest --test-dir build/sanitize --output-on-failure -j"$jobs"

scripts/memcheck.sh build/release

fuzz/run.sh "${FUZZ_SECONDS:-20}"
