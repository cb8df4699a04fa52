#!/usr/bin/env bash
# Fetches the kernel of the QEMU boot test: the package that Debian's
# linux-image-cloud-amd64 depends on, downloaded and unpacked (only its
# boot/ folder) into build/qemu/kernel, never installed. Does nothing when
# a kernel is already there.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
dest=$repo/build/qemu/kernel
if ls "$dest"/boot/vmlinuz-* >/dev/null 2>&1; then exit 0; fi
package=$(apt-cache depends linux-image-cloud-amd64 2>/dev/null |
  awk '/Depends: linux-image-[0-9]/ { print $2; exit }')
[ -n "$package" ] || { echo "fetch_kernel: no linux-image-cloud-amd64 in the package lists"; exit 1; }
download=$(mktemp -d)
trap 'rm -rf "$download"' EXIT
chmod 0777 "$download"  # apt's download user writes there
(cd "$download" && apt-get download -q "$package" >/dev/null)
mkdir -p "$dest"
dpkg-deb --fsys-tarfile "$download"/*.deb | tar -x -C "$dest" --wildcards './boot/vmlinuz-*'
echo "fetch_kernel: $(ls "$dest"/boot)"
