#!/usr/bin/env bash
# The i386 Debian package, tarnvel_<version>_i386.deb: built in build/i386
# with the 32-bit toolchain and Debian's hardening flags (rescue/
# build-i386.sh), checked with lintian (no error, no warning, no missing
# hardening flag), and compared with the amd64 package that
# tests/package/check_package.sh built in BUILD_DIR (or in
# BUILD_DIR/debian-package): the same files (and lintian's note on the
# static programs), 32-bit static programs, and its tarnvel-sim answering on
# an example exactly as the amd64 one does.
#
# Usage: tests/rescue/check_i386_package.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: check_i386_package.sh BUILD_DIR}" && pwd)
repo=$(cd "$(dirname "$0")/../.." && pwd)
start=$SECONDS
work=$(mktemp -d "${TMPDIR:-/tmp}/tarnvel-i386-package-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
  echo "i386 package: FAILED: $*"
  exit 1
}

amd64=("$build"/tarnvel_*_amd64.deb)
[ -f "${amd64[0]}" ] || amd64=("$build"/debian-package/tarnvel_*_amd64.deb)
[ -f "${amd64[0]}" ] || fail "no amd64 package in $build or $build/debian-package (tests/package/check_package.sh makes it)"
i386_build=$repo/build/i386
(cd "$repo" && rescue/build-i386.sh "$i386_build" tarnvel tarnvel-sim tarnvel-capture make-bios-image \
  tarnvel_documents) || fail "building what the package holds (above)"
rm -f "$i386_build"/*.deb
(cd "$i386_build" && cpack -G DEB >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
deb=$i386_build/tarnvel_$(dpkg-deb -f "${amd64[0]}" Version)_i386.deb
[ -f "$deb" ] || fail "cpack made no $(basename "$deb")"
[ "$(dpkg-deb -f "$deb" Architecture)" = i386 ] || fail "$(basename "$deb") is not for i386"

"$repo/tests/package/lint_package.sh" "$deb" | sed 's/^/i386 package: /' ||
  fail "lintian: $(basename "$deb") (above)"

dpkg -x "${amd64[0]}" "$work/amd64"
dpkg -x "$deb" "$work/i386"
for arch in amd64 i386; do
  (cd "$work/$arch" && find . -type f | sed 's|^\./||' | sort) >"$work/$arch.files"
done
diff -u "$work/amd64.files" <(grep -v -x usr/share/lintian/overrides/tarnvel "$work/i386.files") ||
  fail "the i386 package holds other files than the amd64 one (above)"
for program in usr/sbin/tarnvel usr/sbin/tarnvel-capture usr/bin/tarnvel-sim usr/bin/make-bios-image; do
  readelf -h "$work/i386/$program" | grep -q 'Class: *ELF32' || fail "$program is not a 32-bit program"
  ! readelf -l "$work/i386/$program" | grep -q 'program interpreter' || fail "$program is not linked statically"
done
[ "$("$work/i386/usr/sbin/tarnvel" --version)" = "tarnvel $(dpkg-deb -f "$deb" Version)" ] ||
  fail "the i386 tarnvel --version does not give the package's version"

# Both simulators on a copy of each example machine: the same console text,
# status and saved ROM.
for example in "$work"/amd64/usr/share/doc/tarnvel/examples/*/; do
  name=$(basename "$example")
  for arch in amd64 i386; do
    cp -r "$example" "$work/$arch-$name"
    status=0
    (cd "$work/$arch-$name" && "$work/$arch/usr/bin/tarnvel-sim" -- -s saved.rom) >"$work/$arch-$name.out" 2>&1 \
      </dev/null || status=$?
    echo "[status $status]" >>"$work/$arch-$name.out"
  done
  diff -u "$work/amd64-$name.out" "$work/i386-$name.out" || fail "$name: the i386 tarnvel-sim answers otherwise (above)"
  if [ -f "$work/amd64-$name/saved.rom" ]; then
    cmp "$work/amd64-$name/saved.rom" "$work/i386-$name/saved.rom" || fail "$name: the i386 tarnvel-sim saved another ROM"
  fi
done

echo "i386 package: $(basename "$deb") holds $(wc -l <"$work/i386.files") files; built, linted and run in $((SECONDS - start)) s"
