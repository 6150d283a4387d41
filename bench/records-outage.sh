#!/usr/bin/env bash
# After an outage: 10,000 records waiting in one station's outbox, delivered
# by `flashvurn480-cli --deliver-records` to the records service on a
# private PostgreSQL 15 and on SQLite. Prints the seconds each took; last
# line `outage 10000 records postgresql X s sqlite Y s`. Prints uptime
# beside the figures: the machine may be busy with other work.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
source scripts/package-flags.sh
source scripts/private-postgres.sh
source scripts/records-service.sh
ensure_build_deps
configure_main_build
cmake --build build -j "${JOBS:-2}" --target flashvurn480-cli flashvurn480-records >/dev/null
records=$PWD/build/bin/flashvurn480-records
cli=$PWD/build/bin/flashvurn480-cli
count=${OUTAGE_RECORDS:-10000}

work=$(mktemp -d "${TMPDIR:-/tmp}/flashvurn480-outage.XXXXXX")
finish() {
  stop_records_service
  stop_private_postgres
  rm -rf "$work"
}
trap finish EXIT
start_private_postgres
echo "uptime: $(uptime)"

# outage DATABASE: sets `took` to the seconds one delivery of $count records took.
outage() {
  local database=$1 run=$work/$RANDOM
  mkdir -p "$run/state/flashvurn480" "$run/config"
  "$records" add-station outage-station --database "$database" | tail -1 >"$run/station.token"
  chmod 600 "$run/station.token"
  start_records_service "$records" "$database" "$run/service.log"
  local port=$RECORDS_SERVICE_PORT
  # Whole records as a station writes them, each with its own id.
  python3 - "$run/state/flashvurn480/records.jsonl" "$count" <<'PY'
import json, sys, uuid
with open(sys.argv[1], "w") as out:
    for i in range(int(sys.argv[2])):
        out.write(json.dumps({
            "time": "2026-12-18T10:02:41Z", "port": "/dev/ttyUSB%d" % (i % 4), "code": 0, "outcome": "programmed",
            "seconds": 41.7, "module_version": "1.24", "module_built": "2025-01-01", "package_version": "1.25",
            "package_built": "2025-12-16", "signer": None, "lines_written": 1830, "reason": None, "schema": 1,
            "record_id": str(uuid.uuid4()), "started": "2026-12-18T10:02:00Z", "front_end": "line",
            "station": "bench 3", "operator": "ann", "tool_version": "1.1.0", "package_sha256": "6b" * 32,
            "package_file": "vurn480-1.25.pkg", "package_missing": None, "module_id": "SN-%06d" % i},
            separators=(",", ":")) + "\n")
PY
  local started ended
  started=$(date +%s.%N)
  XDG_STATE_HOME=$run/state XDG_CONFIG_HOME=$run/config "$cli" --deliver-records \
    --records-server "http://127.0.0.1:$port" --records-token-file "$run/station.token" >"$run/deliver.out" 2>&1 ||
    { cat "$run/deliver.out" >&2; return 1; }
  ended=$(date +%s.%N)
  grep -q "^$count records delivered to the records service$" "$run/deliver.out" ||
    { cat "$run/deliver.out" >&2; return 1; }
  stop_records_service
  took=$(echo "$started $ended" | awk '{printf "%.2f", $2 - $1}')
}

outage "$PRIVATE_POSTGRES_URI"
postgresql=$took
echo "postgresql: $count records in $postgresql s"
outage "sqlite:$work/records.db"
sqlite=$took
echo "sqlite: $count records in $sqlite s"
echo "outage $count records postgresql $postgresql s sqlite $sqlite s"
