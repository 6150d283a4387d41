# Sourced by the records test stage and bench/records-ingest.sh: a private
# PostgreSQL 15 server made with initdb in a scratch folder (as the postgres
# user when run as root: initdb refuses root), on a Unix socket in that
# folder and no TCP port, so nothing another program listens on is in the
# way. start_private_postgres sets PRIVATE_POSTGRES_URI (a libpq URI of the
# database "records") and PRIVATE_POSTGRES_RESTART (a shell command that
# restarts the server); stop_private_postgres stops it and removes the
# folder, also from an EXIT trap.
source "$(dirname "${BASH_SOURCE[0]}")/deps.sh"

private_postgres_bin=/usr/lib/postgresql/15/bin
private_postgres_dir=
private_postgres_owner=()

start_private_postgres() {
  install_packages "${RECORDS_TEST_PACKAGES[@]}"
  private_postgres_dir=$(mktemp -d "${TMPDIR:-/tmp}/flashvurn480-postgres.XXXXXX")
  private_postgres_owner=()
  if [ "$(id -u)" -eq 0 ]; then
    private_postgres_owner=(runuser -u postgres --)
    chown postgres: "$private_postgres_dir"
  fi
  chmod 700 "$private_postgres_dir"
  local dir=$private_postgres_dir started=$SECONDS
  local ctl=("${private_postgres_owner[@]}" "$private_postgres_bin/pg_ctl" -D "$dir/data" -l "$dir/postgresql.log"
             -o "-k $dir -c listen_addresses='' -p 5480")
  "${private_postgres_owner[@]}" "$private_postgres_bin/initdb" -D "$dir/data" -A trust -U postgres -E UTF8 \
    --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; return 1; }
  "${ctl[@]}" -w start >/dev/null || { cat "$dir/postgresql.log" >&2; return 1; }
  "${private_postgres_owner[@]}" "$private_postgres_bin/createdb" -h "$dir" -p 5480 -U postgres records
  PRIVATE_POSTGRES_URI="postgresql:///records?host=$dir&port=5480&user=postgres"
  PRIVATE_POSTGRES_RESTART="$(printf '%q ' "${ctl[@]}" -m fast -w restart) >/dev/null"
  echo "-- PostgreSQL $("$private_postgres_bin/postgres" --version | awk '{print $3}') up in $((SECONDS - started)) s in $dir"
}

stop_private_postgres() {
  [ -n "$private_postgres_dir" ] || return 0
  "${private_postgres_owner[@]}" "$private_postgres_bin/pg_ctl" -D "$private_postgres_dir/data" -m immediate -w stop \
    >/dev/null 2>&1 || true
  rm -rf "$private_postgres_dir"
  private_postgres_dir=
}
