#!/usr/bin/env bash
# The demo: builds what is missing, starts a simulated VURN-480 module on a
# pseudo-terminal (paced like a real line at 57600 baud) and opens the wizard
# with the module's port chosen. Without a display the command-line front end
# runs the same update instead.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
ensure_build_deps
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

have_display=
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then have_display=1; fi
front=flashvurn480
[ -n "$have_display" ] || front=flashvurn480-cli
cmake --build build -j "${JOBS:-2}" --target vurn480-sim "$front"

work=$(mktemp -d)
link="$work/vurn480"
sim_pid=
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

./build/bin/vurn480-sim --link "$link" --pace 57600 --flash-out "$work/flash.hex" >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
for _ in $(seq 1 100); do
  [ -e "$link" ] && break
  if ! kill -0 "$sim_pid" 2>/dev/null; then
    echo "the simulated module did not start:" >&2
    cat "$work/sim.err" >&2
    exit 1
  fi
  sleep 0.1
done
if [ ! -e "$link" ]; then
  echo "the simulated module did not make its port $link" >&2
  exit 1
fi
echo "simulated VURN-480 module on $link"

status=0
if [ -n "$have_display" ]; then
  ./build/bin/flashvurn480 "C=$link" "$@" || status=$?
else
  echo "no display (DISPLAY and WAYLAND_DISPLAY are unset): running flashvurn480-cli against the simulated module instead"
  ./build/bin/flashvurn480-cli --port "$link" --yes "$@" || status=$?
fi
exit "$status"
