#!/usr/bin/env bash
# The Debian package: built as Debian builds its packages (the hardening
# flags of dpkg-buildflags: from BUILD_DIR itself when it is built with them,
# -DTARNVEL_DEBIAN_FLAGS=ON as the test command's release build is, else in a
# build folder of its own under BUILD_DIR, with only what the package holds),
# then checked with lintian (no error, no
# warning; the informational tags are listed), unpacked into a scratch root
# with dpkg -x, its file list checked, its bash completion tried, and the
# installed tarnvel-sim run on a copy of an installed example machine.
#
# Usage: tests/package/check_package.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: check_package.sh BUILD_DIR}" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
start=$SECONDS
work=$(mktemp -d "${TMPDIR:-/tmp}/tarnvel-package-XXXXXX")
trap 'rm -rf "$work"' EXIT
# Every package this check builds, wherever under BUILD_DIR, is newer than
# this stamp: lint_packages, at the end, checks each of them.
touch "$work/start"
fail() {
  echo "package: FAILED: $*"
  exit 1
}

if grep -q "^TARNVEL_DEBIAN_FLAGS:BOOL=ON" "$build/CMakeCache.txt" 2>/dev/null; then
  package_build=$build
else
  package_build=$build/debian-package
  # A few files compiled as one (the flags are the same either way): half the time.
  "$source_dir"/scripts/configure.sh "$source_dir" "$package_build" -DCMAKE_UNITY_BUILD=ON -DCMAKE_BUILD_TYPE=None -DTARNVEL_DEBIAN_FLAGS=ON \
    -DTARNVEL_TESTS=OFF -DTARNVEL_BENCHMARKS=OFF -DTARNVEL_WERROR=ON >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log"; fail "configuring the package build"; }
fi
cmake --build "$package_build" -j"$(nproc 2>/dev/null || echo 2)" \
  --target tarnvel tarnvel-sim tarnvel-capture make-bios-image tarnvel_documents >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; fail "building what the package holds"; }
rm -f "$package_build"/*.deb
(cd "$package_build" && cpack -G DEB >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
debs=("$package_build"/tarnvel_*_amd64.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one tarnvel_<version>_amd64.deb in $package_build"
deb=${debs[0]}

root=$work/root
dpkg -x "$deb" "$root"

# Every file the package must hold; besides them only further example
# machines, under the examples folder.
required=(
  usr/sbin/tarnvel
  usr/sbin/tarnvel-capture
  usr/bin/tarnvel-sim
  usr/bin/make-bios-image
  usr/share/man/man8/tarnvel.8.gz
  usr/share/man/man8/tarnvel-capture.8.gz
  usr/share/man/man1/tarnvel-sim.1.gz
  usr/share/man/man1/make-bios-image.1.gz
  usr/share/man/man5/vevederu.cfg.5.gz
  usr/share/man/man5/BNDN.INI.5.gz
  usr/share/bash-completion/completions/tarnvel
  usr/share/bash-completion/completions/tarnvel-sim
  usr/share/bash-completion/completions/tarnvel-capture
  usr/share/bash-completion/completions/make-bios-image
  usr/share/doc/tarnvel/copyright
  usr/share/doc/tarnvel/changelog.gz
  usr/share/doc/tarnvel/README.md.gz
  usr/share/doc/tarnvel/examples/agp-parallel/machine.toml
  usr/share/doc/tarnvel/examples/agp-parallel/vevederu.cfg
  usr/share/doc/tarnvel/examples/agp-parallel/card0.rom
  usr/share/doc/tarnvel/examples/agp-parallel/new.rom
  usr/share/doc/tarnvel/examples/two-cards/machine.toml
)
for f in "${required[@]}"; do
  [ -f "$root/$f" ] || fail "$f is missing"
done
for f in usr/sbin/tarnvel usr/sbin/tarnvel-capture usr/bin/tarnvel-sim usr/bin/make-bios-image; do
  [ -x "$root/$f" ] || fail "$f is not executable"
done
(cd "$root" && find . -type f | sed 's|^\./||' | sort) >"$work/files"
extra=$(grep -v -x -F -f <(printf '%s\n' "${required[@]}") "$work/files" |
  grep -v '^usr/share/doc/tarnvel/examples/[^/]*/[^/]*$' || true)
[ -z "$extra" ] || fail "unexpected files: $extra"
# Each man page is in the section its folder says.
for page in "$root"/usr/share/man/man*/*.gz; do
  section=$(basename "$(dirname "$page")")
  section=${section#man}
  gzip -dc "$page" | grep -q "^\.TH [^ ]* $section " || fail "$(basename "$page") has no .TH line for section $section"
done

"$source_dir/tests/package/check_completion.sh" "$root" || fail "bash completion (above)"

# The installed programs answer without rights or hardware.
[ "$("$root/usr/sbin/tarnvel" --version)" = "tarnvel $(dpkg-deb -f "$deb" Version)" ] ||
  fail "the installed tarnvel --version does not give the package's version"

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

# Debian's own checks (tests/package/lint_package.sh), on every package
# built above.
lint_packages() {
  local package linted=0
  while IFS= read -r -d '' package; do
    "$source_dir/tests/package/lint_package.sh" "$package" | sed 's/^/package: /' ||
      fail "lintian: $(basename "$package") (above)"
    linted=$((linted + 1))
  done < <(find "$build" -name '*.deb' -newer "$work/start" -not -path '*/_CPack_Packages/*' -print0)
  [ "$linted" -gt 0 ] || fail "no package to lint"
}
lint_packages

echo "package: $(basename "$deb") holds $(wc -l <"$work/files") files; built, linted, installed and run in $((SECONDS - start)) s"
