#!/usr/bin/env bash
# Debian's own checks on one package: lintian with its informational tags.
# An error or a warning fails, and so does a missing hardening flag (an
# informational tag of its own); the other informational tags are listed,
# each line starting with "lintian: ".
#
# Usage: tests/package/lint_package.sh PACKAGE.deb
set -euo pipefail
package=${1:?usage: lint_package.sh PACKAGE.deb}
log=$(mktemp "${TMPDIR:-/tmp}/tarnvel-lintian-XXXXXX")
trap 'rm -f "$log"' EXIT
if ! lintian --fail-on error,warning --display-info --tag-display-limit 0 "$package" >"$log" 2>&1; then
  cat "$log"
  echo "lintian: $(basename "$package") has errors or warnings (above)"
  exit 1
fi
if grep -q ' hardening-' "$log"; then
  grep ' hardening-' "$log"
  echo "lintian: $(basename "$package") is built without a hardening flag (above)"
  exit 1
fi
grep -v -e '^N:' -e 'running with root privileges' "$log" | sed 's/^/lintian: /' || true
echo "lintian: $(basename "$package") clean"
