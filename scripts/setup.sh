#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (when missing),
# and fetches the kernel of the QEMU boot test (tests/qemu/fetch_kernel.sh).
# The boot test's emulator is installed apart from the rest: where it cannot
# be had, everything else still installs and the boot test says it skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
packages=(build-essential cmake libgtest-dev libtomlplusplus-dev libbenchmark-dev clang libclang-rt-14-dev valgrind flashrom python3
  lintian bash-completion)
boot_packages=(qemu-system-x86 seabios busybox-static cpio)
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

mapfile -t missing < <(missing_from "${packages[@]}")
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
fi
