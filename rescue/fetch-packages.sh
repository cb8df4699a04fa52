#!/usr/bin/env bash
# Fetches the Debian packages the rescue stick is made of into a cache
# folder and prints the path of each .deb, one a line, in the order of the
# names given. A package whose current version is in the cache already is
# not fetched again; older versions are removed. Packages are only
# downloaded (apt-get download), never installed: the i386 ones need
# `dpkg --add-architecture i386` and fresh lists (scripts/setup.sh).
#
# Usage: rescue/fetch-packages.sh CACHE_DIR PACKAGE[:ARCH]...
#   A name ending in "=kernel" is a kernel meta package (linux-image-686:i386
#   =kernel): the versioned kernel package it depends on is fetched.
set -euo pipefail
cache=${1:?usage: fetch-packages.sh CACHE_DIR PACKAGE...}
shift
mkdir -p "$cache"

resolve() {
  local name=${1%=kernel} arch="" dep
  [ "$name" != "${name%:*}" ] && arch=:${name#*:}
  if [ "$1" = "$name" ]; then
    echo "$name"
    return
  fi
  dep=$(apt-cache depends "$name" 2>/dev/null | awk '/Depends: linux-image-[0-9]/ { print $2; exit }')
  [ -n "$dep" ] || { echo "fetch-packages: no $name in the package lists (run scripts/setup.sh)" >&2; return 1; }
  # apt-cache names the dependency with the architecture already when it
  # is a foreign one.
  [ "$dep" = "${dep%:*}" ] && dep=$dep$arch
  echo "$dep"
}

for wanted in "$@"; do
  package=$(resolve "$wanted")
  line=$(apt-get download --print-uris "$package" 2>/dev/null | head -n 1)
  [ -n "$line" ] || { echo "fetch-packages: apt cannot download $package (run scripts/setup.sh)" >&2; exit 1; }
  file=$(awk '{ print $2 }' <<<"$line")
  if [ ! -s "$cache/$file" ]; then
    download=$(mktemp -d "$cache/download-XXXXXX")
    chmod 0777 "$download"  # apt's download user writes there
    (cd "$download" && apt-get download -q -o APT::Sandbox::User=root "$package" >/dev/null) ||
      { rm -rf "$download"; echo "fetch-packages: downloading $package failed" >&2; exit 1; }
    # Older versions of the same package go.
    find "$cache" -maxdepth 1 -name "${file%%_*}_*.deb" -delete
    mv "$download"/*.deb "$cache/$file"
    rm -rf "$download"
  fi
  echo "$cache/$file"
done
