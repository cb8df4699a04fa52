#!/usr/bin/env bash
# Configures a build folder for Ninja: cmake -S SOURCE -B BUILD_DIR -G Ninja
# OPTIONS... A folder another generator made (a checkout's older build
# folder, or one of the demo's before it used Ninja) is configured afresh
# instead of failing on the generator.
#
# Usage: scripts/configure.sh SOURCE BUILD_DIR [CMAKE OPTIONS...]
set -euo pipefail
source=${1:?usage: configure.sh SOURCE BUILD_DIR [CMAKE OPTIONS...]}
build=${2:?usage: configure.sh SOURCE BUILD_DIR [CMAKE OPTIONS...]}
shift 2
cache=$build/CMakeCache.txt
if [ -f "$cache" ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$cache"; then
  rm -rf "$cache" "$build/CMakeFiles"
fi
exec cmake -S "$source" -B "$build" -G Ninja "$@"
