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

# Asking apt takes seconds: what it answered is kept until the package
# lists change.
lists_stamp=$(find /var/lib/apt/lists -maxdepth 1 -name '*Packages*' -printf '%T@ %p\n' 2>/dev/null | sort | md5sum)
key=$(printf '%s\n' "$lists_stamp" "$@" | md5sum | cut -c1-32)
answer=$cache/resolved-$key
if [ ! -s "$answer" ]; then
  packages=()
  for wanted in "$@"; do
    name=${wanted%=kernel}
    if [ "$wanted" = "$name" ]; then
      packages+=("$name")
      continue
    fi
    arch=""
    [ "$name" != "${name%:*}" ] && arch=:${name#*:}
    dep=$(apt-cache depends "$name" 2>/dev/null | awk '/Depends: linux-image-[0-9]/ { print $2; exit }')
    [ -n "$dep" ] || { echo "fetch-packages: no $name in the package lists (run scripts/setup.sh)" >&2; exit 1; }
    # apt-cache names a foreign architecture's dependency with it already.
    [ "$dep" = "${dep%:*}" ] && dep=$dep$arch
    packages+=("$dep")
  done
  apt-get download --print-uris "${packages[@]}" 2>/dev/null | awk '{ print $2 }' >"$answer.new"
  [ "$(wc -l <"$answer.new")" -eq "${#packages[@]}" ] ||
    { rm -f "$answer.new"; echo "fetch-packages: apt cannot download ${packages[*]} (run scripts/setup.sh)" >&2; exit 1; }
  # apt lists them in an order of its own: matched by the file name.
  for package in "${packages[@]}"; do
    file=$(grep -m 1 "^${package%:*}_" "$answer.new") ||
      { rm -f "$answer.new"; echo "fetch-packages: apt offers no file of $package" >&2; exit 1; }
    echo "$package $file"
  done >"$answer.tmp"
  mv "$answer.tmp" "$answer"
  rm -f "$answer.new"
  find "$cache" -maxdepth 1 -name 'resolved-*' ! -name "resolved-$key" -delete
fi

while read -r package file; do
  if [ ! -s "$cache/$file" ]; then
    download=$(mktemp -d "$cache/download-XXXXXX")
    (cd "$download" && apt-get download -q -o APT::Sandbox::User=root "$package" >/dev/null) ||
      { rm -rf "$download"; echo "fetch-packages: downloading $package failed" >&2; exit 1; }
    # Older versions of the same package go.
    find "$cache" -maxdepth 1 -name "${file%%_*}_*.deb" -delete
    mv "$download"/*.deb "$cache/$file"
    rm -rf "$download"
  fi
  echo "$cache/$file"
done <"$answer"
