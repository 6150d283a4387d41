#!/usr/bin/env bash
# The records service on a real PostgreSQL 15 of its own (scripts/
# private-postgres.sh), stopped at the end, also on failure. The service's
# tests run against it as they run against SQLite in the main ctest, among
# them PostgreSQL restarted while stations post, and the live events
# between two instances (LISTEN/NOTIFY), also across a restart.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/deps.sh
source scripts/package-flags.sh
source scripts/private-postgres.sh
ensure_build_deps

trap stop_private_postgres EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP
start_private_postgres
export FLASHVURN480_RECORDS_TEST_POSTGRES=$PRIVATE_POSTGRES_URI
export FLASHVURN480_RECORDS_TEST_POSTGRES_RESTART=$PRIVATE_POSTGRES_RESTART

# The main build's folder, configured as test.sh does, when the stage runs alone.
if [ ! -f build/CMakeCache.txt ]; then
  package_cmake_flags
  cmake -S . -B build "${PACKAGE_CMAKE_FLAGS[@]}" >/dev/null
fi
cmake --build build -j "${JOBS:-2}" --target records_service_tests >/dev/null
build/bin/records_service_tests --gtest_filter='*/postgresql:RecordsPostgres.*' --gtest_brief=1
