#!/usr/bin/env bash
# Each libFuzzer target for a short, bounded time (FUZZ_SECONDS, 20 by default).
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/fuzz-build.sh
build_fuzzers
for target in "${FUZZ_TARGETS[@]}"; do
  run_fuzzer "$target" "${FUZZ_SECONDS:-20}"
done
