#!/bin/bash
# Runs inside the test guest, chrooted into the host's root: the build tree's
# programs against the kernel's own drivers.
# Usage: guest_tests.sh PHASE BUILD [PACKAGE]
#   devices: serial component and port lister (the host end echoes)
#   cli:     flashvurn480-cli against vurn480-sim on the host end of each line
# Exits non-zero when any check fails.
set -u
phase=$1 bin=$2/bin package=${3:-}
scratch=${TMPDIR:-/tmp}  # writable: the rest of the tree is a read-only share
failed=0
check() {  # check WHAT COMMAND...: runs it, says PASS or FAIL
  local what=$1; shift
  if "$@"; then echo "PASS $what"; else echo "FAIL $what"; failed=1; fi
}
not_listed() { ! cut -d' ' -f1 <<<"$list" | grep -qx "$1"; }
driver_of() { basename "$(readlink -f /sys/class/tty/$1/device/driver)"; }

case $phase in
devices)
  # devtmpfs makes the nodes root-only; the exclusive-open test needs a
  # second, ordinary user to be kept out by the exclusive mark alone.
  chmod 666 /dev/ttyUSB0 /dev/ttyS1
  for dev in ttyUSB0 ttyS1; do
    echo "== serial component on /dev/$dev (driver $(driver_of $dev))"
    check "serial component on /dev/$dev" env VURN_REAL_PORT=/dev/$dev "$bin/serial_real_port_tests" --gtest_brief=1
  done

  echo "== port lister (flashvurn480-cli --list-ports)"
  for t in /sys/class/tty/ttyS*; do echo "sysfs $(basename $t) type $(cat $t/type)"; done
  ls -l /dev/serial/by-id
  list=$("$bin/flashvurn480-cli" --list-ports); rc=$?
  echo "$list"
  check "--list-ports exits 0" test $rc -eq 0
  byid=$(ls /dev/serial/by-id)
  check "ttyUSB0 listed with maker, product, serial and by-id name" \
    grep -qx "/dev/ttyUSB0  QEMU QEMU USB SERIAL, serial GUEST0001, /dev/serial/by-id/$byid" <<<"$list"
  check "ttyS1 listed as a 16550A" grep -qx "/dev/ttyS1  16550A UART, I/O 0x2F8, IRQ 3" <<<"$list"
  placeholders=$(for t in /sys/class/tty/ttyS*; do [ "$(cat $t/type)" = 0 ] && basename $t; done)
  check "placeholder UARTs exist ($(echo $placeholders))" test -n "$placeholders"
  for p in $placeholders; do check "placeholder $p hidden" not_listed "/dev/$p"; done
  check "natural order" test "$(cut -d' ' -f1 <<<"$list" | tr '\n' ' ')" = "/dev/ttyS0 /dev/ttyS1 /dev/ttyUSB0 "
  ;;
cli)
  # Both lines at once: each run paces itself on its own simulator.
  mkdir -p $scratch/usb $scratch/uart
  run() {  # run DIR PORT: one whole run, its output, status and time kept in DIR
    cd "$1" || return
    local t0=$SECONDS
    # Each line carries the second of the run it was printed in.
    "$bin/flashvurn480-cli" --port "$2" "P=$package" --yes --log run.log 2>&1 |
      while IFS= read -r line; do echo "+$((SECONDS - t0)) s $line"; done >out.txt
    echo "${PIPESTATUS[0]}" >rc
    echo "$2: run took $((SECONDS - t0)) s in the guest" >>out.txt
  }
  run $scratch/usb /dev/ttyUSB0 &
  run $scratch/uart /dev/ttyS1 &
  wait
  echo "== flashvurn480-cli on /dev/ttyUSB0 (driver $(driver_of ttyUSB0)): programming and ISP stage"
  cat $scratch/usb/out.txt
  check "ttyUSB0 run exits 0" test "$(cat $scratch/usb/rc)" = 0
  check "ttyUSB0 run programmed every line" grep -q "Flash programming 100% completed" $scratch/usb/out.txt
  check "ttyUSB0 run completed the ISP stage" grep -q "ISP programming completed (lime)" $scratch/usb/out.txt
  check "ttyUSB0 run ends at step 39" grep -q "s \[39\] Disconnect RS 232 wire" $scratch/usb/out.txt
  check "ttyUSB0 ISP tool's copy removed" test -z "$(ls -d "$scratch"/flashvurn480-* 2>/dev/null; ls $scratch/usb | grep -vx -e out.txt -e rc -e run.log)"
  echo "== flashvurn480-cli on /dev/ttyS1 (driver $(driver_of ttyS1)): events removal"
  cat $scratch/uart/out.txt
  check "ttyS1 run exits 9 (events removed)" test "$(cat $scratch/uart/rc)" = 9
  check "ttyS1 run programmed every line" grep -q "Flash programming 100% completed" $scratch/uart/out.txt
  check "ttyS1 run removed the events" grep -q "s \[32\] Events removed" $scratch/uart/out.txt
  check "ttyS1 run left the ISP stage alone" bash -c "! grep -q '\[ISP\]' $scratch/uart/out.txt"
  ;;
*) echo "unknown phase $phase"; failed=1;;
esac
exit $failed
