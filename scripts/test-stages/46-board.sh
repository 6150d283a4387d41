#!/usr/bin/env bash
# The line board in headless chromium (tests/records/board_browser.py): the
# records service on SQLite on loopback with two stations and a viewer, a
# line of 4 ports reporting live, a service restart mid-run, reloads, search
# and CSV export, keyboard and screen-reader names, wrong tokens. The test
# starts and stops the service itself and takes the board's screenshots
# (build/board-screenshots/; the good ones are kept in docs/screenshots/).
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/deps.sh
ensure_build_deps
ensure_board_test_deps

# The main build's folder, configured as test.sh does, when the stage runs alone.
if [ ! -f build/CMakeCache.txt ]; then
  source scripts/package-flags.sh
  package_cmake_flags
  cmake -S . -B build "${PACKAGE_CMAKE_FLAGS[@]}" >/dev/null
fi
cmake --build build -j "${JOBS:-2}" --target flashvurn480-records >/dev/null

# chromium's wrapper script trips over this machine's /dev/shm listing
# ("[: ...: unexpected operator"); harmless, and kept out of the output.
/usr/bin/python3 tests/records/board_browser.py "$PWD/build/bin/flashvurn480-records" "$PWD/build/board-screenshots" \
  2> >(grep -v "unexpected operator" >&2)
