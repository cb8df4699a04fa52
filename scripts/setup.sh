#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (when missing).
set -euo pipefail
packages=(build-essential cmake libgtest-dev libtomlplusplus-dev libbenchmark-dev clang libclang-rt-14-dev valgrind flashrom python3)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
