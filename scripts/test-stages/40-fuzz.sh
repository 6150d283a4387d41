#!/usr/bin/env bash
# Each libFuzzer target for a short, bounded time (FUZZ_SECONDS, 20 by default).
# A fuzzer runs on one core: the targets run JOBS at a time, each for its
# full time.
set -euo pipefail
source "$(dirname "$0")/../stage-errors.sh"
cd "$(dirname "$0")/../.."
source scripts/fuzz-build.sh
build_fuzzers
jobs=${JOBS:-$(nproc)}
pids=()
failed=0
for target in "${FUZZ_TARGETS[@]}"; do
  run_fuzzer "$target" "${FUZZ_SECONDS:-20}" &
  pids+=($!)
  if [ ${#pids[@]} -ge "$jobs" ]; then
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do
  wait "$pid" || failed=1
done
exit $failed
