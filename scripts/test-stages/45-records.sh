#!/usr/bin/env bash
# The records service on a real PostgreSQL 15: a private server made with
# initdb in a scratch folder (as the postgres user when run as root), on a
# Unix socket of its own and no TCP port, stopped at the end, also on
# failure. The service's tests then run against it as well as SQLite (the
# SQLite runs are in the main ctest too), among them PostgreSQL restarted
# while stations post.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/deps.sh
source scripts/package-flags.sh
ensure_build_deps
ensure_records_test_deps

pg_bin=/usr/lib/postgresql/15/bin
work=$(mktemp -d "${TMPDIR:-/tmp}/flashvurn480-records.XXXXXX")
as_owner=()
if [ "$(id -u)" -eq 0 ]; then
  # initdb refuses root: the server runs as the package's own user.
  as_owner=(runuser -u postgres --)
  chown postgres: "$work"
fi
chmod 700 "$work"
pg_ctl_opts=(-D "$work/data" -l "$work/postgresql.log" -o "-k $work -c listen_addresses='' -p 5480")
stop_postgres() {
  "${as_owner[@]}" "$pg_bin/pg_ctl" -D "$work/data" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap stop_postgres EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

started=$SECONDS
"${as_owner[@]}" "$pg_bin/initdb" -D "$work/data" -A trust -U postgres -E UTF8 --locale=C.UTF-8 >"$work/initdb.log" 2>&1 ||
  { cat "$work/initdb.log" >&2; exit 1; }
"${as_owner[@]}" "$pg_bin/pg_ctl" "${pg_ctl_opts[@]}" -w start >/dev/null ||
  { cat "$work/postgresql.log" >&2; exit 1; }
"${as_owner[@]}" "$pg_bin/createdb" -h "$work" -p 5480 -U postgres records
echo "-- PostgreSQL $("$pg_bin/postgres" --version | awk '{print $3}') up in $((SECONDS - started)) s on $work"

export FLASHVURN480_RECORDS_TEST_POSTGRES="postgresql:///records?host=$work&port=5480&user=postgres"
restart=("${as_owner[@]}" "$pg_bin/pg_ctl" "${pg_ctl_opts[@]}" -m fast -w restart)
FLASHVURN480_RECORDS_TEST_POSTGRES_RESTART="$(printf '%q ' "${restart[@]}") >/dev/null"
export FLASHVURN480_RECORDS_TEST_POSTGRES_RESTART

# The main build's folder, configured as test.sh does, when the stage runs alone.
if [ ! -f build/CMakeCache.txt ]; then
  package_cmake_flags
  cmake -S . -B build "${PACKAGE_CMAKE_FLAGS[@]}" >/dev/null
fi
cmake --build build -j "${JOBS:-2}" --target records_service_tests
build/bin/records_service_tests --gtest_filter='*/postgresql:RecordsPostgres.*' --gtest_brief=1
