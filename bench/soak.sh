#!/usr/bin/env bash
# Random fault runs beyond the ones ./test.sh makes: bench/soak.sh N [FIRST]
# runs N seeded runs from seed FIRST (default 1) over the built-in package,
# prints the outcomes and the time taken, and a repeat command per failure.
set -euo pipefail
cd "$(dirname "$0")/.."
count=${1:?usage: bench/soak.sh N [FIRST]}
first=${2:-1}
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "${JOBS:-2}" --target fault_sim >/dev/null
start=$(date +%s)
status=0
./build/bin/fault_sim --first "$first" --count "$count" || status=$?
echo "wall time: $(( $(date +%s) - start )) s"
exit $status
