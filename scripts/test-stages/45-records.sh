#!/usr/bin/env bash
# The records service on a real PostgreSQL 15 of its own (scripts/
# private-postgres.sh), stopped at the end, also on failure. The service's
# tests and the stations' deliveries (whole CLI runs against the simulator)
# run against it as they run against SQLite in the main ctest, among them
# PostgreSQL restarted while stations post and while they deliver, and the
# live events between two instances (LISTEN/NOTIFY), also across a restart.
set -euo pipefail
source "$(dirname "$0")/../stage-errors.sh"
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

configure_main_build
cmake --build build -j "${JOBS:-2}" --target records_service_tests records_delivery_e2e_tests >/dev/null
build/bin/records_service_tests --gtest_filter='*/postgresql:RecordsPostgres.*' --gtest_brief=1
build/bin/records_delivery_e2e_tests --gtest_filter='*/postgresql' --gtest_brief=1
