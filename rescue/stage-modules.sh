#!/usr/bin/env bash
# Copies the modules named in rescue/modules.txt, and every module they
# depend on, out of an unpacked Debian kernel package into ROOT, with the
# file lib/modules/VERSION/load-order: their file names, each after the
# modules it needs. Modules built into the kernel are left out.
#
# Usage: rescue/stage-modules.sh KERNEL_TREE ROOT MODULE_LIST
set -euo pipefail
tree=${1:?usage: stage-modules.sh KERNEL_TREE ROOT MODULE_LIST}
root=${2:?}
list=${3:?}
moddir=$(ls -d "$tree"/lib/modules/*/)
moddir=${moddir%/}
version=${moddir##*/}
dest=$root/lib/modules/$version
mkdir -p "$dest"
: >"$dest/load-order"

declare -A path_of loaded
while IFS= read -r file; do
  name=${file##*/}
  name=${name%.ko}
  path_of[${name//-/_}]=$file
done < <(cd "$moddir" && find kernel -name '*.ko')

builtin() {
  grep -q "/${1}\.ko$" "$moddir/modules.builtin" 2>/dev/null ||
    grep -q "/${1//_/-}\.ko$" "$moddir/modules.builtin" 2>/dev/null
}

add() {
  local key=${1//-/_} file dep
  [ -z "${loaded[$key]:-}" ] || return 0
  file=${path_of[$key]:-}
  if [ -z "$file" ]; then
    builtin "$key" && return 0
    echo "stage-modules: $version has no module $1" >&2
    return 1
  fi
  loaded[$key]=1
  for dep in $(objcopy -O binary --only-section=.modinfo "$moddir/$file" /dev/stdout |
               tr '\0' '\n' | sed -n 's/^depends=//p' | tr ',' ' '); do
    add "$dep"
  done
  cp "$moddir/$file" "$dest/"
  echo "${file##*/}" >>"$dest/load-order"
}

while IFS= read -r line; do
  line=${line%%#*}
  line=${line//[[:space:]]/}
  [ -n "$line" ] && add "$line"
done <"$list"
echo "$version"
