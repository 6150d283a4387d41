#!/usr/bin/env bash
# Longer fuzzing: bench/fuzz.sh SECONDS [TARGET...] runs each target (all by
# default) for SECONDS and prints the executions reached.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: bench/fuzz.sh SECONDS [TARGET...]}
shift
source scripts/fuzz-build.sh
build_fuzzers
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${FUZZ_TARGETS[@]}")
for target in "${targets[@]}"; do
  run_fuzzer "$target" "$seconds"
done
