#!/usr/bin/env bash
# The Qt wizard through AT-SPI, as a screen reader sees it: on a virtual
# display with its own session bus, the wizard is driven by keyboard alone
# against the simulated module while tests/wizard/atspi_wizard.py reads the
# accessibility tree (names, roles, the current step in words, the events of
# a step change).
set -euo pipefail
source "$(dirname "$0")/../stage-errors.sh"
cd "$(dirname "$0")/../.."
source scripts/deps.sh
ensure_build_deps
ensure_accessibility_test_deps

[ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "${JOBS:-2}" --target flashvurn480 vurn480-sim >/dev/null

source scripts/virtual-display.sh
virtual_display_for_stage atspi 1280x1024

# pyatspi is Debian's, for Debian's python3 only.
dbus-run-session -- /usr/bin/python3 tests/wizard/atspi_wizard.py "$PWD/build/bin" 2> >(grep -v "fd limit" >&2)
