#!/usr/bin/env bash
# The 32-bit build (cmake/i386-linux.cmake: static, 64-bit off_t) with
# Debian's hardening flags, in BUILD_DIR: the rescue stick's programs and
# the i386 package come from it.
#
# Usage (from the checkout's root): rescue/build-i386.sh BUILD_DIR TARGET...
set -euo pipefail
build=${1:?usage: build-i386.sh BUILD_DIR TARGET...}
shift
repo=$PWD
log=$(mktemp)
trap 'rm -f "$log"' EXIT
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR=$repo
fi
# The rescue image and the i386 package check may build here at the same
# time: one build at a time.
mkdir -p "$build"
exec 9>"$build/.build-lock"
flock 9
scripts/configure.sh . "$build" -DCMAKE_UNITY_BUILD=ON -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/i386-linux.cmake" -DCMAKE_BUILD_TYPE=None \
  -DTARNVEL_DEBIAN_FLAGS=ON -DTARNVEL_WERROR=ON -DTARNVEL_TESTS=OFF -DTARNVEL_BENCHMARKS=OFF \
  "${launcher[@]}" >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" --target "$@" >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
