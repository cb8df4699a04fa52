#!/usr/bin/env bash
# Runs COMMAND in one of the slots of the folder $TARNVEL_SLOTS (its files
# slot.*, one a core): waits until a slot is free and holds it while COMMAND
# runs. Two steps that run side by side, each with its own jobs (the test
# command's memcheck lanes and fuzz targets), so share the cores without
# ever running more at once than there are slots: a fuzz target keeps a
# whole core for its time. Without TARNVEL_SLOTS, COMMAND runs at once.
#
# Usage: scripts/with-slot.sh COMMAND [ARGUMENT...]
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: with-slot.sh COMMAND [ARGUMENT...]" >&2; exit 2; }
if [ -n "${TARNVEL_SLOTS:-}" ]; then
  slots=("$TARNVEL_SLOTS"/slot.*)
  [ -f "${slots[0]}" ] || { echo "with-slot.sh: no slot.* files in $TARNVEL_SLOTS" >&2; exit 2; }
  while true; do
    for slot in "${slots[@]}"; do
      # The lock goes with descriptor 9 to COMMAND, and ends with it.
      exec 9>>"$slot"
      if flock -n 9; then
        exec "$@"
      fi
      exec 9>&-
    done
    sleep 0.2
  done
fi
exec "$@"
