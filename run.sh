#!/usr/bin/env bash
# The demo: builds what is missing, starts a simulated VURN-480 module on a
# pseudo-terminal (paced like a real line at 57600 baud) and opens the wizard
# with the module's port chosen. Without a display the command-line front end
# runs the same update instead.
#
# ./run.sh --board also starts the records service on loopback (SQLite, in a
# scratch folder) with a station and a viewer, lets the run report to it and
# prints the line board's address to open in a browser.
set -euo pipefail
cd "$(dirname "$0")"
board=
if [ "${1:-}" = "--board" ]; then board=1; shift; fi
source scripts/deps.sh
ensure_build_deps
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

have_display=
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then have_display=1; fi
front=flashvurn480
[ -n "$have_display" ] || front=flashvurn480-cli
targets=(vurn480-sim "$front")
[ -z "$board" ] || targets+=(flashvurn480-records)
cmake --build build -j "${JOBS:-2}" --target "${targets[@]}"

work=$(mktemp -d)
link="$work/vurn480"
sim_pid=
service_pid=
cleanup() {
  for pid in "$sim_pid" "$service_pid"; do
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  done
  rm -rf "$work"
}
trap cleanup EXIT

# The records service on a free loopback port, a station and a viewer token,
# and a records.conf of the demo's own (the user's own is left alone).
start_board() {
  local records=./build/bin/flashvurn480-records db="sqlite:$work/records.db" port address
  "$records" add-station demo-bench --database "$db" | tail -n 1 >"$work/station.token"
  chmod 600 "$work/station.token"
  local viewer
  viewer=$("$records" add-viewer supervisor --database "$db" | tail -n 1)
  "$records" serve --listen 127.0.0.1:0 --database "$db" >"$work/service.log" 2>&1 &
  service_pid=$!
  for _ in $(seq 1 100); do
    address=$(sed -n 's/.*listening on \(http:[^ ]*\).*/\1/p' "$work/service.log" | head -n 1)
    [ -n "$address" ] && break
    if ! kill -0 "$service_pid" 2>/dev/null; then
      echo "the records service did not start:" >&2
      cat "$work/service.log" >&2
      exit 1
    fi
    sleep 0.1
  done
  if [ -z "$address" ]; then
    echo "the records service did not say where it listens:" >&2
    cat "$work/service.log" >&2
    exit 1
  fi
  address=${address%/}
  mkdir -p "$work/config/flashvurn480"
  printf 'server = %s\ntoken-file = %s\nfile = %s\nstation = demo-bench\n' \
    "$address" "$work/station.token" "$work/records.jsonl" >"$work/config/flashvurn480/records.conf"
  export XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state"
  echo "line board: $address/#token=$viewer"
  echo "  (open it in a browser; the token stays in the address's fragment and is never sent to the service in it)"
}
[ -z "$board" ] || start_board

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
if [ -n "$board" ]; then
  if [ -t 0 ]; then
    read -r -p "The line board stays up until you press Enter. " _ || true
  else
    # Nobody can press Enter: the address printed above goes with the service.
    echo "the line board's service stops now (no terminal to wait on for Enter)"
  fi
fi
exit "$status"
