#!/usr/bin/env bash
# Sets everything up and runs every test: a warnings-as-errors build, then
# the same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
for config in release:-DTARNVEL_SANITIZE=OFF sanitize:-DTARNVEL_SANITIZE=ON; do
  name=${config%%:*}
  flag=${config#*:}
  cmake -S . -B "build/$name" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNVEL_WERROR=ON "$flag"
  cmake --build "build/$name" -j"$jobs"
  ctest --test-dir "build/$name" --output-on-failure -j"$jobs"
done
