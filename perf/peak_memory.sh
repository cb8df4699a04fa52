#!/usr/bin/env bash
# Peak heap of "-p" runs on the simulated PC, measured with valgrind's massif,
# and a leak check of the same runs with memcheck.
#
# Usage: perf/peak_memory.sh [BUILD_DIR]   (default build/release; the
# tarnvel-sim and make-bios-image targets are built there if needed)
#
# Runs: a parallel SST39VF010 written with a 64 KB image ("-p"), a
# page-write SST29EE010 written in segments with a 128 KB image ("-pm 0"),
# and serial M25P05 (64 KB) and Pm25LV010 (128 KB) parts ("-p").
#
# Columns: the whole process's heap at its peak; the largest heap the
# program held, and the largest the simulator held, over massif's
# snapshots. An allocation belongs to the first frame of the project's own
# code on its way from the allocator: a frame in the program's sources
# (app/, ati/, hw/, nv/) makes it the program's, one in sim/ the
# simulator's (whose flash parts and serial controller keep logs of every
# access for the tests). The program's goal is the flash command's buffers:
# on a parallel ROM three of 192 KB (the image, its copy, the card's ROM)
# and the lock test's copy of the part, 128 KB; on a serial ROM the 128 KB
# image. "leaked" sums memcheck's definitely, indirectly and possibly lost
# bytes. Under each run: the allocation sites of 1 KB or more in the
# program's and the simulator's largest heaps.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build/release}
if [ ! -x "$build/tarnvel-sim" ] || [ ! -x "$build/make-bios-image" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j2 --target tarnvel-sim make-bios-image >/dev/null
fi
sim=$(cd "$build" && pwd)/tarnvel-sim
gen=$(cd "$build" && pwd)/make-bios-image
work=$(mktemp -d "${TMPDIR:-/tmp}/tarnvel-peak-XXXXXX")
trap 'rm -rf "$work"' EXIT

config='asic 5159 FFFF KV7000 FFFF 0 0
wr_en 30 FFFFFFFF 80
wr_dis 30 FFFFFF7F 0
asic_sf 5000 F000 SERCHIP FFFF 0 0
rom D5BF SST39VF010 20000 0
rom 07BF SST29EE010 20000 128
repeat 3
delay 1'

# NAME ROM_TYPE PART IMAGE_KB: a card with its old BIOS and a new image.
prepare() {
  local dir=$work/$1 romType=$2 part=$3 size=$4
  mkdir -p "$dir"
  printf '[[card]]\nat = "01:00.0"\nvendor = 0x1002\ndevice = 0x5159\n' >"$dir/machine.toml"
  printf '[card.ati]\nrom_type = %s\nflash = "%s"\nimage = "card0.rom"\n' "$romType" "$part" >>"$dir/machine.toml"
  printf '%s\n' "$config" >"$dir/vevederu.cfg"
  "$gen" --device 5159 --part 113-50501-101 --size 64 --out "$dir/card0.start"
  "$gen" --device 5159 --part 113-50501-102 --size "$size" --fill 5A --out "$dir/new.rom"
}

# MASSIF_OUT -> "peak program simulator" in KB, then the sites of each.
peak_of() {
  python3 "$root/perf/massif_shares.py" "$1" "$root" --sites
}

# Bytes definitely, indirectly or possibly lost, from memcheck's summary.
lost_of() {
  awk '/definitely lost:|indirectly lost:|possibly lost:/ { gsub(",", "", $4); sum += $4 } END { print sum + 0 }' "$1"
}

# NAME GOAL_KB ARGUMENTS...
measure() {
  local name=$1 goal=$2
  shift 2
  local dir=$work/$name
  cp "$dir/card0.start" "$dir/card0.rom"
  (cd "$dir" && valgrind --tool=massif --threshold=0.0 --depth=60 --detailed-freq=1 --max-snapshots=1000 \
    --massif-out-file=massif.out "$sim" "$@" >run.out 2>massif.log) || {
    echo "$name: the run failed"
    cat "$dir/run.out"
    exit 1
  }
  grep -q "bytes verified" "$dir/run.out" || {
    echo "$name: not a good run"
    cat "$dir/run.out"
    exit 1
  }
  cp "$dir/card0.start" "$dir/card0.rom"
  (cd "$dir" && valgrind --tool=memcheck --leak-check=full "$sim" "$@" >/dev/null 2>memcheck.log) || true
  local heap program simulator
  peak_of "$dir/massif.out" >"$dir/shares.txt"
  read -r heap program simulator <"$dir/shares.txt"
  printf '%-24s %14s %12s %14s %14s %8s\n' "$name" "$heap" "$program" "$simulator" "$goal" \
    "$(lost_of "$dir/memcheck.log")"
  tail -n +2 "$dir/shares.txt"
}

prepare parallel-64K 4 SST39VF010 64
prepare segment-128K 4 SST29EE010 128
prepare serial-M25P05-64K 6 M25P05 64
prepare serial-Pm25LV010-128K 15 Pm25LV010 128
printf '%-24s %14s %12s %14s %14s %8s\n' "run" "peak heap KB" "program KB" "simulator KB" "program goal" "leaked"
measure parallel-64K $((3 * 192 + 128)) -p new.rom
measure segment-128K $((3 * 192 + 128)) -pm 0 new.rom
measure serial-M25P05-64K 128 -p new.rom
measure serial-Pm25LV010-128K 128 -p new.rom
