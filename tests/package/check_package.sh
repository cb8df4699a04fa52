#!/usr/bin/env bash
# The Debian package: builds it in BUILD_DIR (CPack's DEB generator),
# unpacks it into a scratch root with dpkg -x, checks its file list, and runs
# the installed tarnvel-sim on a copy of an installed example machine.
#
# Usage: tests/package/check_package.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: check_package.sh BUILD_DIR}" && pwd)
start=$SECONDS
work=$(mktemp -d "${TMPDIR:-/tmp}/tarnvel-package-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
  echo "package: FAILED: $*"
  exit 1
}

cmake --build "$build" --target tarnvel tarnvel-sim tarnvel-capture make-bios-image tarnvel_man_page >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; fail "building what the package holds"; }
(cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
debs=("$build"/tarnvel_*_amd64.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one tarnvel_<version>_amd64.deb in $build"
deb=${debs[0]}
root=$work/root
dpkg -x "$deb" "$root"

# Every file the package must hold; besides them only further example
# machines, under the examples folder.
required=(
  usr/bin/tarnvel
  usr/bin/tarnvel-sim
  usr/bin/tarnvel-capture
  usr/bin/make-bios-image
  usr/share/man/man1/tarnvel.1.gz
  usr/share/doc/tarnvel/README.md
  usr/share/doc/tarnvel/examples/agp-parallel/machine.toml
  usr/share/doc/tarnvel/examples/agp-parallel/vevederu.cfg
  usr/share/doc/tarnvel/examples/agp-parallel/card0.rom
  usr/share/doc/tarnvel/examples/agp-parallel/new.rom
  usr/share/doc/tarnvel/examples/two-cards/machine.toml
)
for f in "${required[@]}"; do
  [ -f "$root/$f" ] || fail "$f is missing"
done
for f in usr/bin/tarnvel usr/bin/tarnvel-sim usr/bin/tarnvel-capture usr/bin/make-bios-image; do
  [ -x "$root/$f" ] || fail "$f is not executable"
done
(cd "$root" && find . -type f | sed 's|^\./||' | sort) >"$work/files"
extra=$(grep -v -x -F -f <(printf '%s\n' "${required[@]}") "$work/files" |
  grep -v '^usr/share/doc/tarnvel/examples/[^/]*/[^/]*$' || true)
[ -z "$extra" ] || fail "unexpected files: $extra"
gzip -dc "$root/usr/share/man/man1/tarnvel.1.gz" | grep -q '^\.TH TARNVEL 1 ' || fail "the man page has no .TH line"

# The installed simulator on a copy of an installed example (it writes the
# flash contents back into the machine's folder).
cp -r "$root/usr/share/doc/tarnvel/examples/agp-parallel" "$work/machine"
status=0
(cd "$work/machine" && "$root/usr/bin/tarnvel-sim" -- -s saved.rom) >"$work/out" 2>&1 </dev/null || status=$?
printf '%s\n' "" "Kestrova Flash Utility V1.1" "" "This is ATi VGA card" "File 'saved.rom':" \
  "     Size = 65536 Bytes      Checksum = 0x9C00" >"$work/expected"
[ "$status" -eq 0 ] || { cat "$work/out"; fail "the installed tarnvel-sim ended with status $status"; }
diff -u "$work/expected" "$work/out" || fail "the installed tarnvel-sim printed something else (above)"
cmp -s "$work/machine/saved.rom" "$root/usr/share/doc/tarnvel/examples/agp-parallel/card0.rom" ||
  fail "the ROM saved by the installed tarnvel-sim is not the example card's image"
"$root/usr/bin/make-bios-image" --out "$work/made.rom" >/dev/null || fail "the installed make-bios-image failed"

echo "package: $(basename "$deb") holds $(wc -l <"$work/files") files; installed and run in $((SECONDS - start)) s"
