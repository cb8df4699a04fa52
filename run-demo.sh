#!/usr/bin/env bash
# Sets everything up, builds, and runs the main job on the example machine
# with one AGP card: list the adapters, show the model and the checksum, save
# the ROM, flash a newer BIOS and verify it, then save it again and compare;
# then, on the two-card example, flash the PCI Express card's serial ROM;
# then show an NVIDIA card's model and checksum and save its ROM, flash both
# NVIDIA examples and save them back.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
scripts/configure.sh . build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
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
step -v
step -s after.rom
cmp after.rom new.rom && echo "after.rom equals new.rom: the card holds the new BIOS"

# The second example: a boot card on AGP and a PCI Express card with a serial
# flash; list both, then flash the second one by its adapter number.
cd ../..
demo=build/demo-two-cards
rm -rf "$demo"
cp -r examples/two-cards "$demo"
cd "$demo"
step -i
step -pm 1 new-card1.rom
step -i

# The NVIDIA examples: a card with a parallel page-mode EEPROM and one with a
# serial EEPROM on the chip's bit-banged lines; show the first one's model,
# checksum and saved ROM, flash each, then save the ROM back to show the new
# image is there.
for example in nv-parallel nv-serial; do
  cd ../..
  demo=build/demo-$example
  rm -rf "$demo"
  cp -r "examples/$example" "$demo"
  cd "$demo"
  if [ "$example" = nv-parallel ]; then
    step -v
    step -c
    step -s saved.rom
    cmp saved.rom card0.rom && echo "saved.rom equals the card's ROM"
  fi
  step -p new.rom
  step -s after.rom
  cmp after.rom new.rom && echo "after.rom equals new.rom: the NVIDIA card holds the new BIOS"
done
