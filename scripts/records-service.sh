# Sourced by scripts and benchmarks that need the records service running:
#   start_records_service PROGRAM DATABASE LOG [serve options...]
# starts PROGRAM serve on a free loopback port in the background and
# returns once it listens, with RECORDS_SERVICE_PID and RECORDS_SERVICE_PORT
# set (or fails with its log); stop_records_service ends it and waits, also
# from an EXIT trap when none runs.
RECORDS_SERVICE_PID=
RECORDS_SERVICE_PORT=

start_records_service() {
  local program=$1 database=$2 log=$3
  shift 3
  "$program" serve --listen 127.0.0.1:0 --database "$database" "$@" >"$log" 2>&1 &
  RECORDS_SERVICE_PID=$!
  RECORDS_SERVICE_PORT=
  for _ in $(seq 600); do
    RECORDS_SERVICE_PORT=$(sed -n 's|.*listening on https\{0,1\}://127.0.0.1:\([0-9]*\).*|\1|p' "$log")
    [ -n "$RECORDS_SERVICE_PORT" ] && return 0
    kill -0 "$RECORDS_SERVICE_PID" 2>/dev/null || break
    sleep 0.05
  done
  cat "$log" >&2
  echo "the records service did not start" >&2
  return 1
}

stop_records_service() {
  [ -n "$RECORDS_SERVICE_PID" ] || return 0
  kill -TERM "$RECORDS_SERVICE_PID" 2>/dev/null || true
  wait "$RECORDS_SERVICE_PID" 2>/dev/null || true
  RECORDS_SERVICE_PID=
}
