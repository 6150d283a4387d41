#!/usr/bin/env bash
# The line board in headless chromium (tests/records/board_browser.py): the
# records service on SQLite on loopback with two stations and a viewer, a
# line of 4 ports reporting live, a service restart mid-run, reloads, search
# and CSV export, keyboard and screen-reader names, wrong tokens. The test
# starts and stops the service itself and takes the board's screenshots
# (build/board-screenshots/; the good ones are kept in docs/screenshots/).
# Then tests/records/board_real_stations.py: real stations (the command line
# on 4 simulated modules, the Qt wizard on a virtual display driven through
# AT-SPI) reporting live to the service, as the board shows them.
set -euo pipefail
source "$(dirname "$0")/../stage-errors.sh"
cd "$(dirname "$0")/../.."
source scripts/deps.sh
ensure_build_deps
ensure_board_test_deps
ensure_accessibility_test_deps

# The main build's folder, configured as test.sh does, when the stage runs alone.
if [ ! -f build/CMakeCache.txt ]; then
  source scripts/package-flags.sh
  package_cmake_flags
  cmake -S . -B build "${PACKAGE_CMAKE_FLAGS[@]}" >/dev/null
fi
cmake --build build -j "${JOBS:-2}" --target flashvurn480-records flashvurn480-cli flashvurn480 vurn480-sim >/dev/null

# chromium's wrapper script trips over this machine's /dev/shm listing
# ("[: ...: unexpected operator"); harmless, and kept out of the output.
/usr/bin/python3 tests/records/board_browser.py "$PWD/build/bin/flashvurn480-records" "$PWD/build/board-screenshots" \
  2> >(grep -v "unexpected operator" >&2)

source scripts/virtual-display.sh
virtual_display_for_stage board 1280x1024
# pyatspi and selenium are Debian's, for Debian's python3 only.
dbus-run-session -- /usr/bin/python3 tests/records/board_real_stations.py "$PWD/build/bin" "$PWD/build/board-screenshots" \
  2> >(grep -v "unexpected operator\|fd limit" >&2)
