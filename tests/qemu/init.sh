#!/bin/busybox sh
# /init of the boot test's guest: a busybox, the static tarnvel and the
# files of /test. It runs the steps below one after another, each with no
# keys on stdin, and writes a transcript between two marker lines on the
# console: the step, what it printed (stdout and stderr), its exit status.
# The host compares the transcript with tests/qemu/expected/<machine>.txt.
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev

# The card: the one function whose vendor is ATI.
for device in /sys/bus/pci/devices/*; do
  [ "$(cat "$device/vendor")" = 0x1002 ] && card=$device
done
export card
cp "$card/config" /config.before
# The ROM as the card's ROM BAR shows it, read by the kernel.
echo 1 > "$card/rom" && cat "$card/rom" > /exposed.rom; echo 0 > "$card/rom"

# tarnvel writes its files in the current folder: one only root can enter.
mkdir -m 0700 /run/tarnvel
cp /tarnvel /tarnvel-capture /test/vevederu.cfg /run/tarnvel/
cd /run/tarnvel

# The steps, one shell command a line; $card is the card's sysfs folder.
# The last one is another user's trap: a folder everyone may write to, with
# links planted in the place of the result files.
steps='
./tarnvel -i
./tarnvel -v
./tarnvel -c
./tarnvel -s saved.rom
cmp saved.rom /test/card.rom && echo "saved.rom is the image the card was given"
cmp saved.rom /exposed.rom && echo "saved.rom is what the ROM BAR shows"
./tarnvel -s big.rom 128; s=$?; echo "big.rom past the 64 KB ROM BAR:"; tail -c +65537 big.rom | od -A n -t x1; rm -f big.rom; exit $s
./tarnvel-capture twin
cmp /config.before "$card/config" && echo "configuration space unchanged"
cat twin/machine.toml
./tarnvel -p /test/card.rom
cmp /config.before "$card/config" && echo "configuration space unchanged"
ls
mkdir -m 1777 /shared && echo precious >/elsewhere && ln -s /elsewhere /shared/errorid.tmp && ln -s /elsewhere /shared/error.log && cd /shared && /run/tarnvel/tarnvel -ps -nw -p /test/card.rom; s=$?; cat /elsewhere; exit $s
'

# Output goes through a file, so tarnvel sees no terminal on stdout and the
# error line comes as plain text, as it would into a log.
echo
echo "@@@ transcript begin"
echo "$steps" | while IFS= read -r step; do
  [ -n "$step" ] || continue
  echo "\$ $step"
  status=0
  sh -c "$step" </dev/null >/step.out 2>&1 || status=$?
  cat /step.out
  echo "[status $status]"
done
echo "@@@ transcript end"
# The captured folder, for the host to rehearse on the simulator.
echo "@@@ capture begin"
tar -c -C /run/tarnvel/twin . | base64
echo "@@@ capture end"
poweroff -f
