#!/usr/bin/env bash
# Regenerates the seed corpora of the fuzz targets (fuzz/corpus/<target>/)
# with the project's own image generator and the examples' files.
# Usage: fuzz/make_seeds.sh [path/to/make-bios-image]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
gen=${1:-$root/build/release/make-bios-image}
[ -x "$gen" ] || { echo "make_seeds.sh: no make-bios-image at $gen (give its path)" >&2; exit 2; }
gen=$(cd "$(dirname "$gen")" && pwd)/$(basename "$gen")
corpus=$here/corpus
rm -rf "$corpus"
mkdir -p "$corpus"/{fuzz_ati_config,fuzz_bndn_ini,fuzz_image_checks,fuzz_match_image_file,fuzz_model_command,fuzz_machine_file,fuzz_nv_rom,fuzz_nv_image_file,fuzz_inspect}

# Small images (4 KB) keep the corpus small; one 64 KB image reaches the end
# of the maker-block search.
img() { "$gen" --bytes 4096 "$@"; }

# --- images: the checks, the model command's ROMs and the board match ---
cd "$corpus/fuzz_image_checks"
img --out plain.rom
img --maker-offset 0x400 --model KV7000 --version A1 --variant 1 --out maker-short.rom
img --maker-offset 0x200 --maker-length 18 --model KV7000ULTRAEDIT --version B12 --out maker-long.rom
img --maker-offset 0x300 --maker-length 22 --model KV9600 --version C3 --suffix b --out maker-suffix.rom
img --device 5159 --mark 0x110:4x16 --byte 0x56:39 --out mark-4x16-nine.rom
img --device 5159 --mark 0x150:8x16 --mark 0x200:4x16 --out mark-8x16-first.rom
img --device 5157 --mark 0x120:qd867 --out mark-qd867.rom
img --device 514C --mark 0x130:lcemu1pn.qd5 --out build-514c.rom
img --device 5046 --no-pcir --pcir-pointer 0x2A0 --out no-pcir.rom
img --part-text "ATI 113-A12345-101 X" --unterminated --out part-unterminated.rom
img --header-offset 0xFFF0 --part-offset 0x0FF0 --out pointers-outside.rom
img --length 0 --out length-zero.rom
img --bad-checksum --out bad-checksum.rom
"$gen" --size 64 --maker-offset 65521 --variant 2 --out maker-at-end.rom

cd "$corpus/fuzz_model_command"
img --maker-offset 0x400 --model KV7000 --version A1 --sign-on $'Kestrova KV7000 VGA BIOS v1.01\r\n' --out maker-short.rom
img --maker-offset 0x400 --maker-length 22 --model KV9600PROEDITION --version B2 --suffix c --out maker-suffix.rom
img --device 5159 --mark 0x110:4x16 --out tm32rx.rom
img --device 5159 --mark 0x110:8x16 --mark 0x180:\$TM64RX --out tm64rx-newer.rom
img --device 514C --mark 0x130:lcemu1pn.f01 --sign-on " x Kestrova TP64QN" --out tp64qn.rom
img --device 5046 --out tk32r.rom
img --device 1234 --out unknown.rom

cd "$corpus/fuzz_match_image_file"
img --maker-offset 0x500 --variant 1 --out fits.rom
img --maker-offset 0x500 --variant 2 --out other.rom
img --device 5159 --mark 0x110:4x16 --byte 0x56:39 --out fits-by-marks.rom
"$gen" --container other.rom empty fits.rom --out container-third-fits.rom
"$gen" --container @0x7FFFFF00 other.rom @0x20 --out container-offsets-anywhere.rom
"$gen" --container empty empty --out container-empty.rom
"$gen" --container fits-by-marks.rom --out container-marks.rom
printf 'MZ not a BIOS' > neither.bin

# --- NVIDIA: the card's ROM (size rule, -v, -c, Control Block) and files to flash ---
nv() { "$gen" --bytes 4096 --vendor 10DE --device 0322 --part "" --sign-on "" "$@"; }
cd "$corpus/fuzz_nv_rom"
nv --pcir-offset 0x180 --maker-offset 0x400 --maker-length 22 --model KV5200FX-128MB --version B3 --suffix c \
   --text "0x198:GeForce FX 5200 VGA BIOS" --text "0x300:Version 4.34.20.21.00" --control-block 0x600:1:04.34.20.21 \
   --out new-layout.rom
nv --text "0x300:Version 3.11.01.22.00" --text "0x1C0:   GeForce2 MX VGA BIOS" --sign-on-pointer 0x1C0 \
   --control-block 0x600:0:00.00.00.00 --out old-layout.rom
nv --sign-on-pointer 0x1234 --byte 0x89:0F --byte 0x8A:F0 --text "0xFF0:NV11 BIOS" --out old-pointer-89.rom
nv --length 08 --tv 0xF00:0x20 --out tv-data.rom
nv --length 0 --out length-zero.rom
nv --control-block 0xFF8:1:04.34.20.21 --out control-block-at-end.rom
cd "$corpus/fuzz_nv_image_file"
nv --maker-offset 0x400 --variant 1 --out fits.rom
nv --maker-offset 0x400 --variant 2 --device 0020 --out other-variant-and-chip.rom
nv --pcir-pointer 0xFFFF --out pointer-past-the-end.rom
"$gen" --size 64 --vendor 10DE --device 0322 --maker-offset 65521 --variant 1 --out maker-at-end.rom

# --- --inspect: images of both vendors, containers, files of neither kind ---
cd "$corpus/fuzz_inspect"
cp "$corpus/fuzz_image_checks/maker-suffix.rom" "$corpus/fuzz_image_checks/mark-8x16-first.rom" \
   "$corpus/fuzz_nv_rom/new-layout.rom" "$corpus/fuzz_nv_rom/tv-data.rom" .
"$gen" --container maker-suffix.rom empty new-layout.rom @0x7FFFFF00 --out container.rom
cp "$corpus/fuzz_match_image_file/neither.bin" .

# --- text files ---
cp "$root/examples/agp-parallel/vevederu.cfg" "$corpus/fuzz_ati_config/example.cfg"
printf '%s\n' '; every keyword once, in other cases' 'ASIC 5000 F000 CHIP FFFF 0 0' \
    'Init_Reg 50 FFFFFFFF 100 FFFFFFFF 0' 'end_reg 54 0 0' 'wr_en 30 FFFFFFFF 80' \
    'wr_dis 30 FFFFFF7F 0' 'asic_sf 5B60 FFF0 SERIALCHIPNAMEISLONG FFFF 0 0' \
    'rom D5BF SST39VF010 20000 0' 'rom 5D1F AT29C512 10000 128' 'repeat 0' 'delay 5' \
    > "$corpus/fuzz_ati_config/keywords.cfg"
printf 'asic\n5159\nFFFF\nKV7000\nE4\nF00000\n400000;comment\nrom D5BF' > "$corpus/fuzz_ati_config/split-fields.cfg"
printf '%s\n' 'rom 07BF SST29EE010 20000 131073' 'rom 07BF SST29EE010 20000 -1' 'rom 5D1F AT29C512 10000 65537' \
    'rom 5D1F AT29C512 40000 100000' 'repeat -1' 'delay -1' > "$corpus/fuzz_ati_config/page-sizes.cfg"

cd "$corpus/fuzz_bndn_ini"
printf '[BOARD]\nbn=0x01\ndn=0x00\n' > board.ini
printf 'BN = 0x02\r\nDN = 0x00\r\n' > blanks-crlf.ini
printf 'bn=ignore\ndn=0x08\n' > ignore.ini
printf 'bn=1\ndn=0x0=0x8\n[bn=0x01]\n' > unusable.ini

cp "$root/examples/agp-parallel/machine.toml" "$corpus/fuzz_machine_file/agp-parallel.toml"
cp "$root/examples/two-cards/machine.toml" "$corpus/fuzz_machine_file/two-cards.toml"
cat > "$corpus/fuzz_machine_file/every-key.toml" <<'EOF'
privilege = 3

[[card]]
at = "01:00.0"
vendor = 0x1002
device = 0x5159
revision = 0x01
class = 0x030000
command = 0x0007
link = "pci"
bar0 = 0xE0000000
bar1 = 0xD000
bar2 = 0xE8000000
rom_bar = 0xE8020000

[card.ati]
rom_type = 4
strap = 2
flash = "AT29C512"
wiring = "inverted"
image = "card0.rom"
protected = false
id = [0x1F, 0x5D]

[card.fault]
stuck = [0x1234]
erase_hangs = true
busy = false
ignore_writes = false
unprotected_writes = false
wel_stuck = false
power_cut = 100

[[card]]
at = "03:00.0"
vendor = 0x10DE
device = 0x0110

[card.nv]
eeprom = "SST39SF010"
serial = false
pfb = true
image = "nv.rom"

[card.fault]
pins_stuck = true

[[card]]
at = "00:1F.7"
vendor = 0x8086
device = 0x2448
class = 0x060400
EOF
printf '[[card]]\nat = "01:00.0"\nvendor = 0x1002\ndevice = 0x5159\nbar0 = 0xE0000000\n[[card]]\nat = "01:00.0"\nvendor = 0x1002\ndevice = 0x5B60\nbar0 = 0xE0000000\n' \
    > "$corpus/fuzz_machine_file/two-at-one-place.toml"
cat > "$corpus/fuzz_machine_file/nv-serial-keys.toml" <<'EOF'
keyboard_locks = ["num", "caps", "scroll"]

[[card]]
at = "01:00.0"
vendor = 0x10DE
device = 0x0322

[card.nv]
eeprom = "AT25F512"
serial = true
id = [0x7F, 0x7F, 0x9D, 0x7B]
EOF

du -sh "$corpus"
