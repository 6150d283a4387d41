#!/usr/bin/env bash
# Builds the test executables that start threads (target threaded_tests) with
# ThreadSanitizer in build-tsan and runs every test labelled "threaded".
# Any data race or lock-order problem fails the stage.
set -euo pipefail
source "$(dirname "$0")/../stage-errors.sh"
cd "$(dirname "$0")/../.."

JOBS=${JOBS:-$(nproc)}
source scripts/test-jobs.sh
# The compiler cache and Ninja as test.sh has them, also when run alone.
source scripts/deps.sh
use_compiler_cache
use_ninja
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVURN_SANITIZE=thread -DVURN_BUILD_GUI=OFF >/dev/null
cmake --build build-tsan -j "$JOBS" --target threaded_tests

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
# ThreadSanitizer cannot map its shadow memory under the widest address-space
# randomisation of newer kernels; running without randomisation avoids that.
run=()
if command -v setarch >/dev/null && setarch "$(uname -m)" -R true 2>/dev/null; then
  run=(setarch "$(uname -m)" -R)
fi
"${run[@]}" ctest --test-dir build-tsan -L threaded --output-on-failure -j "$TEST_JOBS"
