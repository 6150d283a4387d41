#!/usr/bin/env bash
# Builds everything and runs every test. On a fresh Debian 12 machine it first
# installs what is missing (as root). Exits non-zero on any failure.
#
# After the main build and test run, every scripts/test-stages/*.sh runs in
# name order (sanitizer builds, fuzzing, ...); each exits non-zero on failure.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
source scripts/test-jobs.sh
source scripts/package-flags.sh
started=$SECONDS
ensure_build_deps
echo "== build packages: $((SECONDS - started)) s"
start_stage_preparation

export JOBS=${JOBS:-$(nproc)}

# CPU seconds (user and system) of every finished child so far: beside a
# stage's wall time, it tells a stage that waits from one that computes.
# `times` must run in this shell itself, not in a command substitution's.
times_file=$(mktemp)
trap 'rm -f "$times_file"' EXIT
cpu_so_far() {
  times >"$times_file"
  CPU_SO_FAR=$(awk 'NR == 2 { gsub(/[ms]/, " "); print int($1 * 60 + $2 + $3 * 60 + $4) }' "$times_file")
}

started=$SECONDS
cpu_so_far
cpu_before=$CPU_SO_FAR
# The package's settings: its own build (the deb stage) then compiles nothing.
package_cmake_flags
cmake -S . -B build "${PACKAGE_CMAKE_FLAGS[@]}" >/dev/null
cmake --build build -j "$JOBS"
ctest --test-dir build --output-on-failure -j "$TEST_JOBS"
cpu_so_far
echo "== main build and tests: $((SECONDS - started)) s (cpu $((CPU_SO_FAR - cpu_before)) s)"

started=$SECONDS
wait_stage_preparation
echo "== test stages' packages (after the main build): $((SECONDS - started)) s"

shopt -s nullglob
for stage in scripts/test-stages/*.sh; do
  started=$SECONDS
  cpu_so_far
  cpu_before=$CPU_SO_FAR
  echo "== $(basename "$stage" .sh)"
  bash "$stage"
  cpu_so_far
  echo "== $(basename "$stage" .sh): $((SECONDS - started)) s (cpu $((CPU_SO_FAR - cpu_before)) s)"
done
echo "== all: $SECONDS s"
