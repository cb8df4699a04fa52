#!/usr/bin/env bash
# Makes the rescue stick: a disk image with an MBR and one FAT partition
# labelled TARNVEL, which boots on a legacy BIOS PC (syslinux, Debian's 686
# kernel) and on a UEFI x86-64 PC (GRUB, Debian's amd64 kernel), both with a
# 32-bit static tarnvel, tarnvel-capture and busybox. The partition's root
# is the user's folder.
#
# Usage (from the checkout's root): scripts/make-rescue-image.sh OUT.img
#        scripts/make-rescue-image.sh --fetch   (only fills the package cache)
# It builds the 32-bit programs in build/i386 itself and fetches Debian's
# packages (never installing them) into a cache folder, $TARNVEL_RESCUE_CACHE
# or ~/.cache/tarnvel-rescue, so that later runs fetch nothing. No loop
# device, no mount, no root needed.
set -euo pipefail
out=${1:?usage: scripts/make-rescue-image.sh OUT.img}
[ -f rescue/init ] && [ -f CMakeLists.txt ] || { echo "make-rescue-image: run it from the checkout's root" >&2; exit 1; }
repo=$PWD
cache=${TARNVEL_RESCUE_CACHE:-${XDG_CACHE_HOME:-${HOME:-$repo/build}/.cache}/tarnvel-rescue}
fetch() {
  rescue/fetch-packages.sh "$cache" busybox-static:i386 linux-image-686:i386=kernel linux-image-amd64=kernel
}
if [ "$out" = --fetch ]; then
  fetch >/dev/null
  exit
fi
build=$repo/build/i386
for tool in mkfs.fat mcopy sfdisk syslinux grub-mkstandalone cpio objcopy dpkg-deb; do
  command -v "$tool" >/dev/null || { echo "make-rescue-image: $tool is missing (run scripts/setup.sh)" >&2; exit 1; }
done
mbr=/usr/lib/syslinux/mbr/mbr.bin
[ -f "$mbr" ] || { echo "make-rescue-image: $mbr is missing (syslinux-common)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnvel-rescue-XXXXXX")
trap 'rm -rf "$work"' EXIT

# The 32-bit programs, linked statically.
rescue/build-i386.sh "$build" tarnvel tarnvel-capture tarnvel-rescue-run

mapfile -t debs < <(fetch)
[ ${#debs[@]} -eq 3 ] || exit 1

# A kernel package unpacked once into the cache: the kernel and its modules.
unpacked() {
  local deb=$1 dir=$cache/unpacked/$(basename "$1" .deb)
  if [ ! -f "$dir/.complete" ]; then
    rm -rf "$dir"
    mkdir -p "$dir"
    dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$dir" --wildcards './boot/vmlinuz-*' './lib/modules/*'
    touch "$dir/.complete"
  fi
  echo "$dir"
}
k686=$(unpacked "${debs[1]}")
kamd64=$(unpacked "${debs[2]}")
# Only the current kernels' trees are kept.
for dir in "$cache"/unpacked/*/; do
  case "${dir%/}" in "$k686" | "$kamd64") ;; *) rm -rf "$dir" ;; esac
done

# The userland, shared by both kernels (the amd64 kernel runs 32-bit code).
root=$work/userland
mkdir -p "$root"/{bin,proc,sys,dev,run,stick,root,tmp,usr/lib/tarnvel}
dpkg-deb --fsys-tarfile "${debs[0]}" | tar -x -O ./bin/busybox >"$root/bin/busybox"
cp rescue/init "$root/init"
for program in tarnvel tarnvel-capture tarnvel-rescue-run; do
  objcopy --strip-all "$build/$program" "$root/usr/lib/tarnvel/$program"
done
chmod 0755 "$root/init" "$root/bin/busybox" "$root"/usr/lib/tarnvel/*
chmod 0700 "$root/root"
initrd() {  # FOLDER OUT
  (cd "$1" && find . | LC_ALL=C sort | cpio -o -H newc -R 0:0 --quiet) | gzip -9 -n >"$2"
}
mkdir -p "$work/files/boot/syslinux" "$work/files/EFI/BOOT"
initrd "$root" "$work/files/boot/userland.gz"
for arch in 686 amd64; do
  tree=$k686
  [ "$arch" = amd64 ] && tree=$kamd64
  rescue/stage-modules.sh "$tree" "$work/modules-$arch" rescue/modules.txt >/dev/null
  initrd "$work/modules-$arch" "$work/files/boot/modules-$arch.gz"
  cp "$tree"/boot/vmlinuz-* "$work/files/boot/vmlinuz-$arch"
done
cp rescue/syslinux.cfg "$work/files/boot/syslinux/syslinux.cfg"
# GRUB with its configuration built in, as the removable-media loader.
grub-mkstandalone -O x86_64-efi -o "$work/files/EFI/BOOT/BOOTX64.EFI" \
  --modules="part_msdos fat search search_label linux efi_gop normal" \
  --install-modules="part_msdos fat search search_label linux efi_gop normal configfile echo" \
  --locales= --fonts= --themes= "boot/grub/grub.cfg=rescue/grub.cfg"

# The image: 1 MiB before the partition, the files and room for the user's
# (BIOS images, backups, captures), in whole MiB.
used_kib=$(du -sk "$work/files" | cut -f1)
part_mib=$(((used_kib + 1023) / 1024 + 8))
image_mib=$((part_mib + 1))
rm -f "$out"
truncate -s "${image_mib}M" "$work/image"
printf 'label: dos\nlabel-id: 0x54524e56\nstart=2048, type=e, bootable\n' | sfdisk -q "$work/image"
mkfs.fat -F 16 -n TARNVEL --offset 2048 -h 2048 "$work/image" $((part_mib * 1024)) >/dev/null
fat=$work/image@@1M
mcopy -s -i "$fat" "$work/files/boot" "$work/files/EFI" ::/
syslinux --install --offset $((2048 * 512)) --directory /boot/syslinux "$work/image"
dd if="$mbr" of="$work/image" bs=440 count=1 conv=notrunc status=none
mv "$work/image" "$out"
echo "make-rescue-image: $out, $image_mib MiB"
