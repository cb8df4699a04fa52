#!/usr/bin/env bash
# Runs COMMAND in one of the slots of the folder $TARNVEL_SLOTS (its files
# slot.*, one a core): waits until a slot is free and holds it while COMMAND
# runs. Two steps that run side by side, each with its own jobs (the test
# command's memcheck lanes and fuzz targets), so share the cores without
# ever running more at once than there are slots: a fuzz target keeps a
# whole core for its time. With TARNVEL_SLOT_YIELD=1 the command also lets
# every other waiting command go first (the fuzz targets, all of the same
# length, fill the cores after the memcheck lanes of many lengths). Without
# TARNVEL_SLOTS, COMMAND runs at once. Exits with COMMAND's status.
#
# Usage: scripts/with-slot.sh COMMAND [ARGUMENT...]
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: with-slot.sh COMMAND [ARGUMENT...]" >&2; exit 2; }
[ -n "${TARNVEL_SLOTS:-}" ] || exec "$@"
slots=("$TARNVEL_SLOTS"/slot.*)
[ -f "${slots[0]}" ] || { echo "with-slot.sh: no slot.* files in $TARNVEL_SLOTS" >&2; exit 2; }

# Ten waiting commands look ten times a second: with shell builtins only,
# so that the waiting costs the cores nothing.
yield=${TARNVEL_SLOT_YIELD:-0}
waiting=$TARNVEL_SLOTS/waiting.$$
pause=$TARNVEL_SLOTS/pause.$$
held=""
release() {
  rm -f "$waiting" "$pause" ${held:+"$held"}
}
trap release EXIT
set -o noclobber
[ "$yield" = 1 ] || : >"$waiting"
mkfifo "$pause"
exec {pause_fd}<>"$pause"  # never written: a read on it times out

# Whether a command that does not yield waits (one that was killed does not).
others_wait() {
  local file
  for file in "$TARNVEL_SLOTS"/waiting.*; do
    [ -e "$file" ] && kill -0 "${file##*.}" 2>/dev/null && return 0
  done
  return 1
}
# Takes SLOT: the file holder.SLOT, made only where there is none, names its
# holder; a holder that has gone leaves the slot free.
take() {
  local file=$TARNVEL_SLOTS/holder.${1##*/} holder=""
  if { echo "$$" >"$file"; } 2>/dev/null; then  # noclobber: only a new file
    held=$file
    return 0
  fi
  read -r holder <"$file" 2>/dev/null || true
  if [ -n "$holder" ] && ! kill -0 "$holder" 2>/dev/null; then rm -f "$file"; fi
  return 1
}

while true; do
  if [ "$yield" != 1 ] || ! others_wait; then
    for slot in "${slots[@]}"; do
      if take "$slot"; then
        rm -f "$waiting"
        status=0
        "$@" || status=$?
        exit "$status"
      fi
    done
  fi
  read -r -t 0.1 -u "$pause_fd" _ || true
done
