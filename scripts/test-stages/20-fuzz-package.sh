#!/usr/bin/env bash
# Fuzzes the package reader and the Intel HEX reader of the package builder
# with libFuzzer (address and undefined-behaviour sanitizers on) for a fixed
# time each. FUZZ_SECONDS sets the time per target (default 40).
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/deps.sh
install_packages clang libclang-rt-14-dev

seconds=${FUZZ_SECONDS:-40}
build=build-fuzz
CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVURN_FUZZ=ON -DVURN_BUILD_GUI=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-2}" --target fuzz_package_reader fuzz_intel_hex vurnpack_bootstrap >/dev/null

# Seeds: real packages and hex files, so mutations start past the header check.
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
mkdir -p "$corpus/reader" "$corpus/hex"
printf ':0400000001020304F2\n:020000040001F9\n:03FFFD00AABBCCD0\n:00000001FF\n' > "$corpus/hex/small.hex"
head -n 40 firmware/builtin_firmware.hex > "$corpus/hex/builtin-head.hex"
echo ":00000001FF" >> "$corpus/hex/builtin-head.hex"
for size in 1 16 255; do
  "$build/bin/vurnpack_bootstrap" build --version 1.25 --build-time 86400 --line-size "$size" --seed "$size" \
    "$corpus/hex/small.hex" -o "$corpus/reader/small-$size.pkg"
done

for target in fuzz_package_reader:reader fuzz_intel_hex:hex; do
  bin=${target%%:*}
  dir=${target##*:}
  log="$corpus/$bin.log"
  echo "-- $bin for ${seconds}s"
  if ! "$build/bin/$bin" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
       -artifact_prefix="$build/$bin-" "$corpus/$dir" >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "$bin found a fault; the input is saved as $build/$bin-*" >&2
    exit 1
  fi
  grep -E '^stat::(number_of_executed_units|new_units_added)' "$log" || true
done
