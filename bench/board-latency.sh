#!/usr/bin/env bash
# The live events' way from stations to boards: builds bench/records/
# board-latency in build/ and runs it (about two and a half minutes: one
# minute recording real command-line runs against the simulator, one
# playing them back from 1,024 ports to 20 boards). Given the file of an
# earlier recording (/tmp/board-latency-runs.jsonl), plays that back
# without recording. Not part of test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
source scripts/package-flags.sh
ensure_build_deps
if [ ! -f build/CMakeCache.txt ]; then
  package_cmake_flags
  cmake -S . -B build "${PACKAGE_CMAKE_FLAGS[@]}" >/dev/null
fi
cmake --build build -j "${JOBS:-2}" --target board-latency >/dev/null
echo "uptime: $(uptime)"
build/bin/board-latency "$@"
