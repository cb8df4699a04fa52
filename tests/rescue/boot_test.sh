#!/usr/bin/env bash
# The rescue stick's boot test: makes the image with scripts/make-rescue-
# image.sh and boots it in QEMU with the emulated ATI card, side by side:
#   bios    a 32-bit PC (Pentium III, SeaBIOS) with the stick as an IDE disk,
#           running a command file: -i, -c, -s backup.rom and a capture;
#   uefi    an x86-64 PC (q35, OVMF) with the stick on USB (EHCI), running
#           the same and then a flash that fails, which stops the file: the
#           line after it is not run, and the prompt follows;
#   prompt  the 32-bit PC without a command file: a command line typed at
#           the prompt over the serial line;
#   full    the 32-bit PC with a command file on a stick that has no room
#           left: the file is not run, the prompt is in a RAM folder.
# After each power-off it reads the stick with mtools: TARNVEL.LOG against
# tests/rescue/expected/<machine>.log byte for byte (CR LF line ends), backup.rom against
# the card's ROM, the file system cleanly unmounted, and the captured folder
# rehearsed with tarnvel-sim (-i and -s answer as on the card).
#
# Usage: tests/rescue/boot_test.sh BUILD_DIR (a host build with tarnvel-sim)
# Skipped, with one line saying so, only when QEMU is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=$(cd "${1:?usage: boot_test.sh BUILD_DIR}" && pwd)

for qemu in qemu-system-i386 qemu-system-x86_64; do
  if ! command -v "$qemu" >/dev/null; then
    echo "rescue boot test: SKIPPED: $qemu is not installed (scripts/setup.sh installs it)"
    exit 0
  fi
done
ovmf=/usr/share/ovmf/OVMF.fd
[ -f "$ovmf" ] || { echo "rescue boot test: $ovmf is missing (install ovmf)"; exit 1; }

start=$SECONDS
work=$(mktemp -d "${TMPDIR:-/tmp}/tarnvel-rescue-test-XXXXXX")
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
cmake --build "$build" --target tarnvel-sim make-bios-image >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; exit 1; }
(cd "$repo" && scripts/make-rescue-image.sh "$work/stick.img") >"$work/image.log" 2>&1 ||
  { cat "$work/image.log"; echo "rescue boot test: FAILED: the image was not made"; exit 1; }
echo "rescue boot test: $(tail -n 1 "$work/image.log" | sed 's/^make-rescue-image: //;s|.*/||') made in $((SECONDS - start)) s"

# The card's ROM, as the QEMU boot test gives it (tests/qemu/boot_test.sh):
# an image of the project's generator whose entry point is a far return.
"$build/make-bios-image" --device 5159 --part 113-50501-101 --maker-offset 0x400 \
  --model KV7000 --version A1 --sign-on $'Kestrova KV7000 VGA BIOS v1.01\r\n' \
  --byte 3:CB --out "$work/card.rom" >/dev/null

card="-vga none -device ati-vga,model=rv100,romfile=$work/card.rom"
pc="qemu-system-i386 -machine pc -cpu pentium3 -m 256 $card -drive file=@STICK@,format=raw,if=ide"
q35="qemu-system-x86_64 -machine q35 -m 512 -bios $ovmf $card -device usb-ehci,id=ehci \
  -drive if=none,id=stick,file=@STICK@,format=raw -device usb-storage,bus=ehci.0,drive=stick"
# A command file as Notepad writes it: byte order mark, CR LF, a comment.
commands='\xEF\xBB\xBF# the card as it is, then its twin\r\n\r\n-i\r\n-c\r\n-s backup.rom\r\ncapture twin\r\n'
# machine|QEMU command|command file (printf %b escapes; "-": none)|lines
# typed at the prompts, ; between
machines=(
  "bios|$pc|$commands|"
  "uefi|$q35|$commands-nw -p backup.rom\r\n-s after.rom\r\n|poweroff"
  "prompt|$pc|-|tarnvel -v;poweroff"
  "full|$pc|-s backup.rom\r\n|poweroff"
)

# The shell's prompt, in the stick's folder or the RAM folder.
prompt='tarnvel:/[a-z/]*# '
# Types each line over the serial line once the shell's prompt has shown
# that many times.
type_lines() {
  local dir=$1 lines=$2 count=0 line shown
  IFS=';' read -r -a typed <<<"$lines"
  for line in "${typed[@]}"; do
    count=$((count + 1))
    until shown=$(grep -o -E "$prompt" "$dir/console.log" 2>/dev/null | wc -l) && [ "$shown" -ge "$count" ]; do
      kill -0 "$3" 2>/dev/null || return 0
      sleep 0.2
    done
    printf '%s\r' "$line" >"$dir/serial.in"
  done
}

boot() {
  local name=$1 command=$2 file=$3 lines=$4 dir=$work/$1 status=0
  mkdir -p "$dir"
  cp "$work/stick.img" "$dir/stick.img"
  mcopy -i "$dir/stick.img@@1M" "$here/../qemu/vevederu.cfg" ::vevederu.cfg
  if [ "$file" != "-" ]; then
    printf '%b' "$file" >"$dir/TARNVEL.TXT"
    mcopy -i "$dir/stick.img@@1M" "$dir/TARNVEL.TXT" ::TARNVEL.TXT
  fi
  if [ "$name" = full ]; then
    # A file as large as the free space, less than a cluster left over.
    local free
    free=$(mdir -i "$dir/stick.img@@1M" :: | sed -n 's/bytes free//p' | tr -d ' ')
    head -c "$free" /dev/zero >"$dir/filler"
    mcopy -i "$dir/stick.img@@1M" "$dir/filler" ::FILLER.BIN
  fi
  mkfifo "$dir/serial.in" "$dir/serial.out"
  cat "$dir/serial.out" >"$dir/console.log" &
  local reader=$!
  # shellcheck disable=SC2086
  timeout 150 ${command//@STICK@/$dir/stick.img} -accel tcg -display none -monitor none -no-reboot -nic none \
    -serial "pipe:$dir/serial" </dev/null >"$dir/qemu.log" 2>&1 &
  local qemu=$!
  [ -z "$lines" ] || type_lines "$dir" "$lines" "$qemu"
  wait "$qemu" || status=$?
  kill "$reader" 2>/dev/null || true
  echo "$status" >"$dir/status"
}

# The guest's transcript of one run in the log: "$ tarnvel ARGS" to its
# "[status N]", CRs dropped.
transcript() {
  tr -d '\r' <"$1" | awk -v s="\$ $2" '$0 == s { p = 1 } p { print } p && /^\[status / { exit }'
}

check() {
  local name=$1 dir=$work/$1 fat=$work/$1/stick.img@@1M step s
  if [ "$(cat "$dir/status")" -ne 0 ]; then
    echo "rescue boot test: $name: qemu ended with status $(cat "$dir/status") (124: no power-off in time); the serial line said:"
    tr -d '\r' <"$dir/console.log" | tail -n 40
    cat "$dir/qemu.log"
    return 1
  fi
  if [ "$name" = full ]; then
    grep -q "^rescue: /dev/sda1 is read-only or full: TARNVEL.TXT is not run, and the prompt is in a RAM folder: nothing in it is kept" \
      <(tr -d '\r' <"$dir/console.log") || { echo "rescue boot test: full: no line said that the stick is full"; return 1; }
    if mdir -i "$fat" ::TARNVEL.LOG >/dev/null 2>&1 || mdir -i "$fat" ::backup.rom >/dev/null 2>&1 ||
       mdir -i "$fat" ::TARNVEL.TMP >/dev/null 2>&1; then
      echo "rescue boot test: full: a file was written on the full stick"
      return 1
    fi
    return 0
  fi
  mcopy -n -i "$fat" ::TARNVEL.LOG "$dir/TARNVEL.LOG" 2>/dev/null || { echo "rescue boot test: $name: no TARNVEL.LOG"; return 1; }
  # The expected logs hold the bytes exactly: CR LF, and the terminal's
  # CR CR LF where the program itself printed CR LF.
  if ! cmp -s "$here/expected/$name.log" "$dir/TARNVEL.LOG"; then
    cp "$dir/TARNVEL.LOG" "$build/rescue-$name.log"
    diff -u <(cat -v "$here/expected/$name.log") <(cat -v "$dir/TARNVEL.LOG") || true
    echo "rescue boot test: $name: TARNVEL.LOG differs from tests/rescue/expected/$name.log (above, CR"
    echo "  shown as ^M; the whole of it is in $build/rescue-$name.log)"
    return 1
  fi
  dd if="$dir/stick.img" of="$dir/partition.img" bs=1M skip=1 status=none
  if fsck.fat -n "$dir/partition.img" 2>&1 | grep -q -i -e dirty -e corrupt; then
    fsck.fat -n "$dir/partition.img"
    echo "rescue boot test: $name: the stick was not unmounted cleanly"
    return 1
  fi
  if [ "$name" = prompt ]; then
    grep -q "Sign On Message: Kestrova KV7000" "$dir/console.log" ||
      { echo "rescue boot test: prompt: the serial line did not show tarnvel -v's answer"; return 1; }
    return 0
  fi
  mcopy -n -i "$fat" ::backup.rom "$dir/backup.rom" && cmp "$dir/backup.rom" "$work/card.rom" ||
    { echo "rescue boot test: $name: backup.rom is not the card's ROM"; return 1; }
  if mdir -i "$fat" ::after.rom >/dev/null 2>&1; then
    echo "rescue boot test: $name: a line after the failing one was run"
    return 1
  fi
  # The capture, rehearsed on another machine.
  mcopy -n -s -i "$fat" ::twin "$dir/"
  : >"$dir/guest.txt"
  : >"$dir/rehearsed.txt"
  for step in "-i" "-s backup.rom"; do
    transcript "$dir/TARNVEL.LOG" "tarnvel $step" >>"$dir/guest.txt"
    # shellcheck disable=SC2086
    { echo "\$ tarnvel $step"; (cd "$dir/twin" && "$build/tarnvel-sim" $step </dev/null 2>&1) && s=0 || s=$?
      echo "[status $s]"; } >>"$dir/rehearsed.txt"
  done
  diff -u "$dir/guest.txt" "$dir/rehearsed.txt" && cmp "$dir/twin/backup.rom" "$work/card.rom" ||
    { echo "rescue boot test: $name: the captured card answers otherwise on tarnvel-sim (above)"; return 1; }
}

# RESCUE_BOOTS_AT_ONCE machines boot side by side (default: all of them).
# Emulators that share a core cost each other far more than their turns:
# the test command, which boots beside a build on two cores, boots one at a
# time.
at_once=${RESCUE_BOOTS_AT_ONCE:-${#machines[@]}}
case $at_once in '' | *[!0-9]* | 0) echo "rescue boot test: RESCUE_BOOTS_AT_ONCE must be a count, not '$at_once'"; exit 2 ;; esac
boots_start=$SECONDS
running=0
for entry in "${machines[@]}"; do
  IFS='|' read -r name command file lines <<<"$entry"
  boot "$name" "$command" "$file" "$lines" &
  pids+=($!)
  running=$((running + 1))
  if [ "$running" -ge "$at_once" ]; then wait -n || true; running=$((running - 1)); fi
done
wait "${pids[@]}" || true
pids=()

failed=0
for entry in "${machines[@]}"; do
  name=${entry%%|*}
  if check "$name"; then
    echo "rescue boot test: $name: passed"
  else
    failed=1
  fi
done
if [ "$failed" -ne 0 ]; then
  echo "rescue boot test: FAILED"
  exit 1
fi
echo "rescue boot test: passed on ${#machines[@]} machines; boots $((SECONDS - boots_start)) s, in all $((SECONDS - start)) s"
