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
