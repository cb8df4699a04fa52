#!/usr/bin/env bash
# Regenerates the example BIOS images with the project's own generator.
# Usage: examples/make-examples.sh [path/to/make-bios-image]
set -euo pipefail
cd "$(dirname "$0")"
gen=${1:-../build/release/make-bios-image}

# AGP card, chip 5159h, parallel SST39VF010: the BIOS it holds and a newer one.
$gen --device 5159 --part 113-50501-101 --maker-offset 0x400 --model KV7000 --version A1 \
     --sign-on $'Kestrova KV7000 VGA BIOS v1.01\r\n' --out agp-parallel/card0.rom
$gen --device 5159 --part 113-50501-102 --maker-offset 0x400 --model KV7000 --version A2 \
     --sign-on $'Kestrova KV7000 VGA BIOS v1.02\r\n' --out agp-parallel/new.rom

# Two cards: the AGP card above and a PCI Express card, chip 5B60h, with a
# serial M25P05.
cp agp-parallel/card0.rom two-cards/card0.rom
$gen --device 5B60 --part 113-60601-201 --maker-offset 0x400 --model KV9600 --version B1 \
     --sign-on $'Kestrova KV9600 VGA BIOS v2.01\r\n' --out two-cards/card1.rom
$gen --device 5B60 --part 113-60601-202 --maker-offset 0x400 --model KV9600 --version B2 \
     --sign-on $'Kestrova KV9600 VGA BIOS v2.02\r\n' --out two-cards/new-card1.rom

# NVIDIA cards, chip 0322h (GeForce FX 5200). The BIOS layout of the NVIDIA
# path: maker block, "Version" text with the source version, the sign-on
# message 24 bytes after "PCIR", and the EEPROM BIOS Control Block.
nvbios() {
  local version=$1 source=$2 control=$3 out=$4
  $gen --vendor 10DE --device 0322 --part "" --sign-on "" --pcir-offset 0x180 \
       --maker-offset 0x400 --maker-length 22 --model KV5200FX-128MB --version "$version" --suffix c --variant 1 \
       --text "0x198:GeForce FX 5200 VGA BIOS" --text "0x300:Version $source" \
       --control-block "0x600:1:$control" --out "$out"
}
# A parallel SST29EE512 (64 KB, page mode): the BIOS it holds and a newer one.
nvbios B3 4.34.20.21.00 04.34.20.21 nv-parallel/card0.rom
nvbios B4 4.34.20.27.00 04.34.20.27 nv-parallel/new.rom
# A serial M25P10 (128 KB) on the bit-banged lines, same BIOS; the part it
# holds is filled to its end with erased bytes, as a run writes it back.
{ cat nv-parallel/card0.rom; head -c 65536 /dev/zero | tr '\0' '\377'; } >nv-serial/card0.rom
cp nv-parallel/new.rom nv-serial/new.rom
