#!/usr/bin/env bash
# Builds what is missing and shows the built-in firmware package's identity.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
ensure_build_deps
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
./build/bin/vurnpack info --builtin
