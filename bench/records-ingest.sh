#!/usr/bin/env bash
# The records service's intake on a private PostgreSQL 15 and on SQLite:
# builds bench/records/records-ingest in build/ and runs it. Prints uptime
# beside the figures: the machine may be busy with other work.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
source scripts/package-flags.sh
source scripts/private-postgres.sh
ensure_build_deps
configure_main_build
cmake --build build -j "${JOBS:-2}" --target records-ingest >/dev/null
trap stop_private_postgres EXIT
start_private_postgres
echo "uptime: $(uptime)"
FLASHVURN480_RECORDS_TEST_POSTGRES=$PRIVATE_POSTGRES_URI build/bin/records-ingest
