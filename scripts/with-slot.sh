#!/usr/bin/env bash
# Runs COMMAND in one of the slots of the folder $TARNVEL_SLOTS (its files
# slot.*, one a core): waits until a slot is free and holds it while COMMAND
# runs. Two steps that run side by side, each with its own jobs (the test
# command's memcheck lanes and fuzz targets), so share the cores without
# ever running more at once than there are slots: a fuzz target keeps a
# whole core for its time. With TARNVEL_SLOT_YIELD=1 the command also lets
# every other waiting command go first (the fuzz targets, all of the same
# length, fill the cores after the memcheck lanes of many lengths). Without
# TARNVEL_SLOTS, COMMAND runs at once.
#
# Usage: scripts/with-slot.sh COMMAND [ARGUMENT...]
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: with-slot.sh COMMAND [ARGUMENT...]" >&2; exit 2; }
[ -n "${TARNVEL_SLOTS:-}" ] || exec "$@"
slots=("$TARNVEL_SLOTS"/slot.*)
[ -f "${slots[0]}" ] || { echo "with-slot.sh: no slot.* files in $TARNVEL_SLOTS" >&2; exit 2; }

yield=${TARNVEL_SLOT_YIELD:-0}
waiting=$TARNVEL_SLOTS/waiting.$$
[ "$yield" = 1 ] || : >"$waiting"
trap 'rm -f "$waiting"' EXIT
# Whether a command that does not yield waits (one that was killed does not).
others_wait() {
  local file
  for file in "$TARNVEL_SLOTS"/waiting.*; do
    [ -e "$file" ] && kill -0 "${file##*.}" 2>/dev/null && return 0
  done
  return 1
}
while true; do
  if [ "$yield" != 1 ] || ! others_wait; then
    for slot in "${slots[@]}"; do
      # The lock goes with descriptor 9 to COMMAND, and ends with it.
      exec 9>>"$slot"
      if flock -n 9; then
        rm -f "$waiting"
        trap - EXIT
        exec "$@"
      fi
      exec 9>&-
    done
  fi
  sleep 0.1
done
