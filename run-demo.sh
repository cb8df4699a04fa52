#!/usr/bin/env bash
# Sets everything up, builds, and runs the main job on the example machine
# with one AGP card: list the adapters, show the model and the checksum, save
# the ROM, flash a newer BIOS and verify it, then save it again and compare.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j"$(nproc 2>/dev/null || echo 2)" --target tarnvel-sim make-bios-image
sim=$PWD/build/release/tarnvel-sim

demo=build/demo
rm -rf "$demo"
cp -r examples/agp-parallel "$demo"
cd "$demo"
step() { echo; echo "\$ tarnvel-sim $*"; "$sim" "$@" || echo "(exit status $?)"; }
step -i
step -v
step -c
step -s saved.rom
cmp -n 65536 saved.rom card0.rom && echo "saved.rom equals the card's ROM"
step -p new.rom
step -c
step -s after.rom
cmp after.rom new.rom && echo "after.rom equals new.rom: the card holds the new BIOS"
