#!/bin/bash
# Run inside the clean Debian 12 root after the package is installed: only
# the installed programs are used. Leaves /out/flash.hex (what the simulated
# module was programmed with) and /out/builtin.hex (the installed vurnpack's
# dump of the built-in package) for the caller to compare.
#   deb-root-check.sh VERSION
set -euo pipefail
version=$1
out=/out
mkdir -p "$out"

echo "-- --version"
for program in flashvurn480 flashvurn480-cli vurnpack vurn480-sim; do
  got=$("$program" --version)
  echo "$got"
  [ "$got" = "$program $version" ] || { echo "$program --version said \"$got\"" >&2; exit 1; }
done

echo "-- flashvurn480-cli --list-ports"
flashvurn480-cli --list-ports

echo "-- a whole run against the simulated module"
vurn480-sim --link /tmp/vurn --flash-out "$out/flash.hex" >"$out/sim.out" 2>&1 &
sim=$!
for _ in $(seq 300); do [ -e /tmp/vurn ] && break; sleep 0.1; done
[ -e /tmp/vurn ] || { echo "the simulator made no port" >&2; cat "$out/sim.out" >&2; exit 1; }
rc=0
flashvurn480-cli --port /tmp/vurn --yes >"$out/run.out" 2>&1 || rc=$?
tail -3 "$out/run.out"
kill -TERM "$sim"
wait "$sim" || true
[ "$rc" -eq 0 ] || { echo "flashvurn480-cli ended with $rc" >&2; cat "$out/run.out" >&2; exit 1; }
vurnpack dump --builtin -o "$out/builtin.hex"

echo "-- the wizard, offscreen"
QT_QPA_PLATFORM=offscreen flashvurn480 >"$out/wizard.out" 2>&1 &
wizard=$!
sleep 3
kill -0 "$wizard" 2>/dev/null || { echo "the wizard ended at start:" >&2; cat "$out/wizard.out" >&2; exit 1; }
kill -TERM "$wizard"
rc=0
wait "$wizard" || rc=$?
# Ended by the SIGTERM sent (128 + 15), not by a fault of its own.
[ "$rc" -eq 143 ] || { echo "the wizard ended with $rc:" >&2; cat "$out/wizard.out" >&2; exit 1; }
if grep -qi "could not\|error" "$out/wizard.out"; then cat "$out/wizard.out" >&2; exit 1; fi
echo "started and closed"

echo "-- man flashvurn480-cli"
page=$(MANWIDTH=80 man flashvurn480-cli 2>&1)
echo "$page" | head -5
echo "$page" | grep -q -- "--list-ports" || { echo "the man page did not render" >&2; exit 1; }
echo "$page" | grep -q "EXIT CODES" || { echo "the man page has no exit codes" >&2; exit 1; }
