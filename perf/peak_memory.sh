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
# For the heap at its peak the script tells the program's own allocations
# from the simulator's: an allocation belongs to the first frame of its
# stack, counted from the allocator, that is neither the C or C++ runtime
# nor toml++; frames in namespace sim, and the simulator's main, are the
# simulator's, every other one the program's. The program's goal is the
# flash command's buffers: on a parallel ROM three of 192 KB (image, its
# copy, the card's ROM) and the 128 KB copy of the lock test; on a serial
# ROM the 128 KB image.
set -euo pipefail
cd "$(dirname "$0")/.."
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

# NAME ROM_TYPE PART IMAGE_KB ARGUMENTS...
prepare() {
  local dir=$work/$1 romType=$2 part=$3 size=$4
  mkdir -p "$dir"
  printf '[[card]]\nat = "01:00.0"\nvendor = 0x1002\ndevice = 0x5159\n[card.ati]\nrom_type = %s\nflash = "%s"\nimage = "card0.rom"\n' \
    "$romType" "$part" >"$dir/machine.toml"
  printf '%s\n' "$config" >"$dir/vevederu.cfg"
  "$gen" --device 5159 --part 113-50501-101 --size 64 --out "$dir/card0.rom"
  "$gen" --device 5159 --part 113-50501-102 --size "$size" --fill 5A --out "$dir/new.rom"
}

# The massif output's peak snapshot: total heap, and the program's share.
peak_of() {
  python3 - "$1" <<'EOF'
import re, sys

LIBRARY = ("std::", "operator new", "operator delete", "__gnu_cxx::", "toml::", "malloc", "calloc",
           "realloc", "_IO_", "__", "fopen", "fdopen", "open_memstream", "strdup", "???", "0x")
node = re.compile(r"^( *)n(\d+): (\d+) (.*)$")

def function(rest):
    if rest.startswith("("):   # "(heap allocation functions) ..."
        return "(allocator)"
    name = rest.split(": ", 1)[1] if re.match(r"0x[0-9A-F]+: ", rest) else rest
    return re.sub(r" \((in )?[^()]*\)$", "", name)

def owner(name):
    if name.startswith("sim::") or name == "main" or name.startswith("main("):
        return "sim"
    if name == "(allocator)" or name.startswith(LIBRARY) or name.startswith("in "):
        return "library"
    return "program"

def parse(lines, at):
    m = node.match(lines[at])
    children, size, rest = int(m.group(2)), int(m.group(3)), m.group(4)
    at += 1
    kids = []
    for _ in range(children):
        kid, at = parse(lines, at)
        kids.append(kid)
    return (size, function(rest), kids), at

def program_bytes(tree, top=True):
    size, name, kids = tree
    kind = "library" if top else owner(name)
    if kind == "program":
        return size
    if kind == "sim" or not kids:
        return 0
    return sum(program_bytes(kid, False) for kid in kids)

lines = open(sys.argv[1]).read().splitlines()
best = None
for i, line in enumerate(lines):
    if line == "heap_tree=peak":
        heap = extra = 0
        for back in lines[i - 6:i]:
            if back.startswith("mem_heap_B="): heap = int(back.split("=")[1])
            if back.startswith("mem_heap_extra_B="): extra = int(back.split("=")[1])
        tree, _ = parse(lines, i + 1)
        best = (heap, extra, program_bytes(tree))
heap, extra, program = best
print(f"{heap / 1024:9.1f} {program / 1024:9.1f} {(heap - program) / 1024:9.1f}")
EOF
}

# Bytes definitely, indirectly or possibly lost, from memcheck's summary.
lost_of() {
  awk '/definitely lost:|indirectly lost:|possibly lost:/ { gsub(",", "", $4); sum += $4 } END { print sum + 0 }' "$1"
}

printf '%-28s %9s %9s %9s %9s %8s\n' "run" "heap KB" "program" "sim" "goal KB" "leaked"
measure() {
  local name=$1 goal=$2
  shift 2
  local dir=$work/$name
  cp "$dir/card0.rom" "$dir/card0.start"
  (cd "$dir" && valgrind --tool=massif --threshold=0.0 --depth=60 --massif-out-file=massif.out \
      "$sim" "$@" >run.out 2>massif.log) || { echo "$name: the run failed"; cat "$dir/run.out"; exit 1; }
  grep -q "bytes verified" "$dir/run.out" || { echo "$name: not a good run"; cat "$dir/run.out"; exit 1; }
  cp "$dir/card0.start" "$dir/card0.rom"
  (cd "$dir" && valgrind --tool=memcheck --leak-check=full "$sim" "$@" >/dev/null 2>memcheck.log) || true
  read -r heap program rest < <(peak_of "$dir/massif.out")
  printf '%-28s %9s %9s %9s %9s %8s\n' "$name" "$heap" "$program" "$rest" "$goal" "$(lost_of "$dir/memcheck.log")"
}

prepare parallel-64K 4 SST39VF010 64
prepare segment-128K 4 SST29EE010 128
prepare serial-M25P05-64K 6 M25P05 64
prepare serial-Pm25LV010-128K 15 Pm25LV010 128
measure parallel-64K $((3 * 192 + 128)) -p new.rom
measure segment-128K $((3 * 192 + 128)) -pm 0 new.rom
measure serial-M25P05-64K 128 -p new.rom
measure serial-Pm25LV010-128K 128 -p new.rom
