#!/usr/bin/env bash
# The QEMU boot test: tarnvel on a real Linux kernel with an emulated ATI
# card. It links tarnvel statically, packs it with a busybox and
# tests/qemu/init.sh into an initramfs, boots Debian's cloud kernel (fetched
# by tests/qemu/fetch_kernel.sh) on each machine below without
# iomem=relaxed, and compares the guest's transcript with
# tests/qemu/expected/<machine>.txt.
#
# Usage: tests/qemu/boot_test.sh BUILD_DIR
# Skipped, with one line saying so, only when qemu-system-x86_64 is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=$(cd "${1:?usage: boot_test.sh BUILD_DIR}" && pwd)

if ! command -v qemu-system-x86_64 >/dev/null; then
  echo "qemu boot test: SKIPPED: qemu-system-x86_64 is not installed (scripts/setup.sh installs it)"
  exit 0
fi
kernel=$(ls "$repo"/build/qemu/kernel/boot/vmlinuz-* 2>/dev/null | head -n 1 || true)
[ -n "$kernel" ] || { echo "qemu boot test: no kernel in build/qemu/kernel (run scripts/setup.sh)"; exit 1; }
busybox=/bin/busybox
[ -x "$busybox" ] && ! readelf -l "$busybox" 2>/dev/null | grep -q "program interpreter" ||
  { echo "qemu boot test: $busybox is not a static busybox (install busybox-static)"; exit 1; }
command -v cpio >/dev/null || { echo "qemu boot test: cpio is not installed"; exit 1; }

start=$SECONDS
work=$(mktemp -d "${TMPDIR:-/tmp}/tarnvel-qemu-XXXXXX")
trap 'rm -rf "$work"' EXIT
cmake --build "$build" --target tarnvel-static tarnvel-capture-static tarnvel-sim make-bios-image >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; exit 1; }

# machine, QEMU options for the machine and the card, the card's device ID.
machines=(
  "pc|-machine pc -device ati-vga,romfile=@ROM@|5046"
  "q35-root-bus|-machine q35 -device ati-vga,model=rv100,romfile=@ROM@|5159"
  "q35|-machine q35 -device pcie-root-port,id=rootport,chassis=1 -device ati-vga,model=rv100,bus=rootport,romfile=@ROM@|5159"
)

# The guest's capture of its card, run on tarnvel-sim here: -i, -c and -s
# must answer as tarnvel did on the card (the steps of the transcript).
rehearse_capture() {
  local dir=$1 twin=$1/twin step s
  mkdir -p "$twin"
  tr -d '\r' <"$dir/console.log" | sed -n '/^@@@ capture begin$/,/^@@@ capture end$/p' | sed '1d;$d' |
    base64 -d | tar -x -C "$twin" || { echo "qemu boot test: the guest's capture cannot be unpacked"; return 1; }
  : >"$dir/guest.txt"
  : >"$dir/rehearsed.txt"
  for step in "-i" "-c" "-s saved.rom"; do
    awk -v s="\$ ./tarnvel $step" '$0 == s { p = 1 } p { print } p && /^\[status / { exit }' \
      "$dir/transcript.txt" >>"$dir/guest.txt"
    # shellcheck disable=SC2086
    { echo "\$ ./tarnvel $step"; (cd "$twin" && "$build/tarnvel-sim" $step </dev/null 2>&1) && s=0 || s=$?
      echo "[status $s]"; } >>"$dir/rehearsed.txt"
  done
  diff -u "$dir/guest.txt" "$dir/rehearsed.txt" &&
    cmp "$twin/saved.rom" "$dir/root/test/card.rom" || return 1
}

failed=0
for entry in "${machines[@]}"; do
  IFS='|' read -r machine options device <<<"$entry"
  root=$work/$machine/root
  mkdir -p "$root"/{bin,proc,sys,dev,run,test}
  cp "$busybox" "$root/bin/busybox"
  cp "$here/init.sh" "$root/init"
  cp "$build/tarnvel-static" "$root/tarnvel"
  cp "$build/tarnvel-capture-static" "$root/tarnvel-capture"
  cp "$here/vevederu.cfg" "$root/test/vevederu.cfg"
  chmod 0755 "$root/init" "$root/tarnvel" "$root/tarnvel-capture"
  # The card's ROM: an image of the project's generator, which QEMU shows
  # through the ROM BAR unchanged (its own default ROM it patches).
  # Its entry point (offset 3) is a far return, so the firmware's call of
  # the option ROM comes straight back.
  "$build/make-bios-image" --device "$device" --part 113-50501-101 --maker-offset 0x400 \
    --model KV7000 --version A1 --sign-on $'Kestrova KV7000 VGA BIOS v1.01\r\n' \
    --byte 3:CB --out "$root/test/card.rom" >/dev/null
  (cd "$root" && find . | cpio -o -H newc -R 0:0 --quiet) | gzip -1 >"$work/$machine/initrd.gz"

  boot_start=$SECONDS
  status=0
  # shellcheck disable=SC2086
  timeout 50 qemu-system-x86_64 -accel tcg -nographic -no-reboot -nic none -vga none -m 256 \
    ${options//@ROM@/$root/test/card.rom} \
    -kernel "$kernel" -initrd "$work/$machine/initrd.gz" \
    -append "console=ttyS0 panic=-1 quiet" </dev/null >"$work/$machine/console.log" 2>&1 || status=$?
  tr -d '\r' <"$work/$machine/console.log" |
    sed -n '/@@@ transcript begin$/,/^@@@ transcript end$/p' | sed '1d;$d' >"$work/$machine/transcript.txt"
  if [ "$status" -ne 0 ]; then
    echo "qemu boot test: $machine: qemu ended with status $status; the console said:"
    tail -n 40 "$work/$machine/console.log"
    failed=1
  elif ! diff -u "$here/expected/$machine.txt" "$work/$machine/transcript.txt"; then
    cp "$work/$machine/transcript.txt" "$build/qemu-$machine.txt"
    echo "qemu boot test: $machine: the transcript differs from tests/qemu/expected/$machine.txt (above;"
    echo "  the whole of it is in $build/qemu-$machine.txt)"
    failed=1
  elif ! rehearse_capture "$work/$machine"; then
    echo "qemu boot test: $machine: the captured card answers otherwise on tarnvel-sim (above)"
    failed=1
  else
    echo "qemu boot test: $machine: passed in $((SECONDS - boot_start)) s"
  fi
done

if [ "$failed" -ne 0 ]; then
  echo "qemu boot test: FAILED"
  exit 1
fi
echo "qemu boot test: passed on ${#machines[@]} machines in $((SECONDS - start)) s"
