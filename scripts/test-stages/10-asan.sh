#!/usr/bin/env bash
# The whole suite once more, built with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan. Any report fails the stage.
set -euo pipefail
source "$(dirname "$0")/../stage-errors.sh"
cd "$(dirname "$0")/../.."

JOBS=${JOBS:-$(nproc)}
source scripts/test-jobs.sh
# The compiler cache and Ninja as test.sh has them, also when run alone.
source scripts/deps.sh
use_compiler_cache
use_ninja
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVURN_SANITIZE=address -DVURN_BUILD_GUI=OFF >/dev/null
# Only what ctest runs: the test programs and the programs they start (the
# main build has already compiled the benchmarks and the wizard).
cmake --build build-asan -j "$JOBS" --target test_programs

export ASAN_OPTIONS="detect_leaks=1 abort_on_error=1 ${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1 ${UBSAN_OPTIONS:-}"
# The random fault runs are the slowest tests; under the sanitizers a few
# hundred cover the same paths (the plain build runs thousands).
export VURN_FAULT_RUNS=${VURN_FAULT_RUNS_ASAN:-300}
ctest --test-dir build-asan --output-on-failure -j "$TEST_JOBS"
