#!/usr/bin/env bash
# Takes the README's pictures of the Windows wizard, FlashVurn480.exe, under
# wine on a virtual display, driven through a run against the simulator,
# into docs/screenshots/win-*.png. Not part of the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/deps.sh
ensure_windows_deps
ensure_build_deps
ensure_wizard_test_deps

scripts/build-windows.sh flashvurn480_win32 vurnh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "${JOBS:-2}" --target vurn480-sim >/dev/null

out=$root/docs/screenshots
bin=$root/build-windows/bin
export WINEPREFIX=$root/build-windows/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
source scripts/wine-prefix.sh
wine_prefix_up
shim=$root/build-windows/ptymodem_shim.so
gcc -shared -fPIC -O2 -o "$shim" tests/windows/ptymodem_shim.c -ldl

work=$(mktemp -d)
sim_pid=
source tests/windows/wizard_driver.sh
cleanup() {
  wizard_down
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  rm -f "$WINEPREFIX/dosdevices/com5"
  wine_prefix_down
  virtual_display_down || true
  rm -rf "$work"
}
trap cleanup EXIT

"$root/build/bin/vurn480-sim" --link "$work/port" --app-version 124010125 >"$work/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 600); do [ -e "$work/port" ] && break; sleep 0.05; done
[ -e "$work/port" ] || { cat "$work/sim.out"; echo "the simulator did not start" >&2; exit 1; }
ln -sfn "$(readlink -f "$work/port")" "$WINEPREFIX/dosdevices/com5"

shot() {
  import -window "$1" "$out/$2"
  echo "$out/$2"
}

wizard_display_up
wizard_start C=5
wizard_keys "$(wizard_window FlashVurn480 30)" Return
wizard_expect "step 4 |" 10
main=$(wizard_window "VURN-480 module firmware update utility v.1.25" 5)
sleep 0.5
shot "$main" win-step04-connect.png

wizard_keys "$main" alt+n
wizard_expect "step 6 |" 10
wizard_keys "$main" Return
wizard_keys "$(wizard_window Warning 30)" Return
wizard_expect "step 27 |" 60
sleep 4  # some lines in, so that the gauge shows progress
shot "$main" win-step27-programming.png

wizard_expect "step 39 |" 180
sleep 0.5
shot "$main" win-step39-done.png

wizard_keys "$main" F1
# The About box is the one shown window with an empty title (besides the
# screen's root).
screen_root=$(xwininfo -root | awk '/Window id:/ {print $4}')
about=
for _ in $(seq 50); do
  for id in $(xdotool search --onlyvisible --name '^$' 2>/dev/null); do
    [ "$(printf '0x%x' "$id")" = "$screen_root" ] || { about=$id; break; }
  done
  [ -n "$about" ] && break
  sleep 0.1
done
[ -n "$about" ] || { echo "the About box did not open" >&2; exit 1; }
sleep 0.5
shot "$about" win-about.png
wizard_keys "$about" Escape
wizard_close "$main"
