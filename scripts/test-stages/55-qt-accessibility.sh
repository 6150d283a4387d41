#!/usr/bin/env bash
# The Qt wizard through AT-SPI, as a screen reader sees it: on a virtual
# display with its own session bus, the wizard is driven by keyboard alone
# against the simulated module while tests/wizard/atspi_wizard.py reads the
# accessibility tree (names, roles, the current step in words, the events of
# a step change).
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/deps.sh
ensure_build_deps
ensure_accessibility_test_deps

[ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "${JOBS:-2}" --target flashvurn480 vurn480-sim >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/flashvurn480-atspi.XXXXXX")
xvfb_pid=
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# A free display number, told by the server itself.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -1 "$work/display")"
# Told the number, the server may still turn a first client away (seen once
# right after the Windows stage's display had gone): the wizard starts only
# once a client gets in.
for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
xdotool getdisplaygeometry >/dev/null 2>&1 || {
  echo "Xvfb on $DISPLAY takes no clients:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
}

# pyatspi is Debian's, for Debian's python3 only.
dbus-run-session -- /usr/bin/python3 tests/wizard/atspi_wizard.py "$PWD/build/bin" 2> >(grep -v "fd limit" >&2)
