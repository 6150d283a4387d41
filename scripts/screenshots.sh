#!/usr/bin/env bash
# Renders the README's pictures of the wizard from the program's own window,
# offscreen, into docs/screenshots/. Not part of the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ensure_build_deps
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "${JOBS:-2}" --target flashvurn480-screenshots
QT_QPA_PLATFORM=offscreen ./build/bin/flashvurn480-screenshots docs/screenshots "$@"
