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

# A part's wall time and the CPU seconds (user and system) of the children it
# waited for: beside each other they tell a part that waits from one that
# computes. Read from this shell's own /proc entry (cutime and cstime, in
# clock ticks), since a command substitution's shell has no children.
clock_ticks=$(getconf CLK_TCK)
children_cpu() {
  local stat
  read -ra stat <"/proc/$$/stat"
  CHILDREN_CPU=$(((stat[15] + stat[16]) / clock_ticks))
}
clock_start() {
  started=$SECONDS
  children_cpu
  cpu_started=$CHILDREN_CPU
}
clock_say() {  # clock_say NAME
  children_cpu
  echo "== $1: $((SECONDS - started)) s (cpu $((CHILDREN_CPU - cpu_started)) s)"
}

clock_start
# The package's settings: its own build (the deb stage) then compiles nothing.
package_cmake_flags
cmake -S . -B build "${PACKAGE_CMAKE_FLAGS[@]}" >/dev/null
cmake --build build -j "$JOBS"
ctest --test-dir build --output-on-failure -j "$TEST_JOBS"
clock_say "main build and tests"

started=$SECONDS
wait_stage_preparation
echo "== test stages' packages (after the main build): $((SECONDS - started)) s"

shopt -s nullglob
for stage in scripts/test-stages/*.sh; do
  clock_start
  echo "== $(basename "$stage" .sh)"
  bash "$stage"
  clock_say "$(basename "$stage" .sh)"
done
echo "== all: $SECONDS s"
