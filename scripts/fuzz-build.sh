# Sourced by the fuzz stage and bench/fuzz.sh: builds the libFuzzer targets
# with clang in build-fuzz and names them in FUZZ_TARGETS.
source scripts/deps.sh
install_packages "${FUZZ_PACKAGES[@]}"

FUZZ_TARGETS=(fuzz_package_reader fuzz_intel_hex fuzz_frame_decoder fuzz_engine_rx fuzz_records_request)
FUZZ_BUILD=${FUZZ_BUILD:-build-fuzz}

build_fuzzers() {
  cmake -S . -B "$FUZZ_BUILD" -DVURN_FUZZ=ON -DVURN_BUILD_GUI=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
  cmake --build "$FUZZ_BUILD" -j "${JOBS:-2}" --target fuzzers
}

# Runs one target for $2 seconds over a scratch copy of its committed corpus
# (new inputs stay out of the source tree). Prints the executions reached.
run_fuzzer() {
  local target=$1 seconds=$2
  local work="$FUZZ_BUILD/corpus/$target"
  mkdir -p "$work" "$FUZZ_BUILD/findings"
  "$FUZZ_BUILD/bin/$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=1024 \
    -print_final_stats=1 -artifact_prefix="$FUZZ_BUILD/findings/$target-" \
    "$work" "tests/fuzz/corpus/$target" >"$FUZZ_BUILD/$target.log" 2>&1 || {
    tail -n 40 "$FUZZ_BUILD/$target.log"
    echo "FAILED: $target; reproduce with $FUZZ_BUILD/bin/$target $FUZZ_BUILD/findings/$target-*" >&2
    return 1
  }
  local runs
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$FUZZ_BUILD/$target.log" | grep -o '[0-9]*$')
  echo "$target: ${runs:-?} executions in ${seconds} s"
}
