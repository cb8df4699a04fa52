#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (when missing),
# and fetches the kernel of the QEMU boot test (tests/qemu/fetch_kernel.sh)
# and the rescue stick's packages (scripts/make-rescue-image.sh --fetch).
# The boot test's emulator is installed apart from the rest: where it cannot
# be had, everything else still installs and the boot test says it skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
packages=(build-essential cmake ninja-build lld libgtest-dev libtomlplusplus-dev libbenchmark-dev clang libclang-rt-14-dev valgrind flashrom python3
  lintian bash-completion)
# The rescue stick (scripts/make-rescue-image.sh): the 32-bit compiler, the
# FAT and partition tools, both boot loaders. Its i386 packages are fetched,
# not installed, and need the i386 architecture's lists.
rescue_packages=(g++-multilib mtools dosfstools fdisk syslinux syslinux-common grub-efi-amd64-bin grub-common cpio binutils)
boot_packages=(qemu-system-x86 seabios ovmf busybox-static cpio)
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

missing_from() {
  local p
  for p in "$@"; do
    dpkg -s "$p" >/dev/null 2>&1 || echo "$p"
  done
}

updated=0
update_lists() {
  if [ "$updated" -eq 0 ]; then
    $sudo apt-get update
    updated=1
  fi
}

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
  update_lists
fi

mapfile -t missing < <(missing_from "${packages[@]}" "${rescue_packages[@]}")
if [ ${#missing[@]} -gt 0 ]; then
  update_lists
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

mapfile -t missing < <(missing_from "${boot_packages[@]}")
if [ ${#missing[@]} -gt 0 ]; then
  update_lists
  $sudo apt-get install -y --no-install-recommends "${missing[@]}" ||
    echo "setup: could not install ${missing[*]}; the QEMU boot test will be skipped"
fi

if command -v qemu-system-x86_64 >/dev/null; then
  if ! tests/qemu/fetch_kernel.sh; then
    update_lists
    tests/qemu/fetch_kernel.sh
  fi
  # The rescue stick's Debian packages, into its cache, for its boot test.
  if ! scripts/make-rescue-image.sh --fetch; then
    update_lists
    scripts/make-rescue-image.sh --fetch
  fi
fi
