#!/bin/bash
# Run inside the clean Debian 12 root after flashvurn480-records is
# installed: the installed service on SQLite as its own user, a station's
# token, one record posted and read back over HTTP (bash's /dev/tcp: the
# root has no HTTP client), a whole run of the installed flashvurn480-cli
# against the simulated module delivering its record there, and its man page.
#   deb-root-records-check.sh VERSION
set -euo pipefail
version=$1
program=flashvurn480-records
db=sqlite:/var/lib/$program/records.db
as_service() { runuser -u "$program" -- "$@"; }

got=$($program --version)
echo "$got"
[ "$got" = "$program $version" ] || { echo "$program --version said \"$got\"" >&2; exit 1; }
[ "$(stat -c %U /var/lib/$program)" = "$program" ] || { echo "/var/lib/$program is not the service user's" >&2; exit 1; }
[ -f /lib/systemd/system/$program.service ] && [ -f /etc/default/$program ]

station=$(as_service $program add-station line-1 --database "$db" | tail -1)
viewer=$(as_service $program add-viewer office --database "$db" | tail -1)
as_service $program list --database "$db"

# setpriv runs the service itself as that user (runuser would stay in
# between and keep SIGTERM from it).
setpriv --reuid "$program" --regid "$program" --init-groups -- \
  $program serve --listen 127.0.0.1:0 --database "$db" >/tmp/records.log 2>&1 &
service=$!
trap 'kill -TERM $service 2>/dev/null || true' EXIT
port=
for _ in $(seq 600); do
  port=$(sed -n 's|.*listening on http://127.0.0.1:\([0-9]*\).*|\1|p' /tmp/records.log)
  [ -n "$port" ] && break
  kill -0 $service 2>/dev/null || break
  sleep 0.05
done
[ -n "$port" ] || { echo "the service did not start:" >&2; cat /tmp/records.log >&2; exit 1; }
echo "-- listening on $port"

request() {  # request METHOD PATH TOKEN [BODY]: prints the answer, headers and body
  local body=${4:-}
  exec 3<>"/dev/tcp/127.0.0.1/$port"
  printf '%s %s HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer %s\r\nContent-Type: application/json\r\nContent-Length: %d\r\nConnection: close\r\n\r\n%s' \
    "$1" "$2" "$3" "${#body}" "$body" >&3
  cat <&3
  exec 3<&-
}
id=6a1f0c52-8e3d-4b7a-9c21-5d4e3f2a1b0c
record='[{"schema":1,"record_id":"'$id'","started":"2026-12-17T09:40:00Z","time":"2026-12-17T09:41:07Z","code":0,"outcome":"programmed","station":"elsewhere","module_id":"SN-1"}]'
answer=$(request POST /api/v1/records "$station" "$record")
echo "$answer" | tail -1
echo "$answer" | grep -q '"status":"stored"' || { echo "the record was not stored" >&2; exit 1; }
answer=$(request GET "/api/v1/records?module_id=SN-1" "$viewer")
echo "$answer" | tail -1
echo "$answer" | grep -q "\"record_id\":\"$id\"" && echo "$answer" | grep -q '"station":"line-1"' ||
  { echo "the record did not come back as line-1's" >&2; exit 1; }
request GET /api/v1/records "$station" | head -1 | grep -q ' 403 ' || { echo "a station's token read records" >&2; exit 1; }
echo "-- a whole run of the installed flashvurn480-cli delivering its record"
# The station's token in a file only its user reads; its outbox in the
# user's data folder, the default with a server and no file.
station_home=/tmp/station
mkdir -p "$station_home/config" "$station_home/state"
(umask 077 && echo "$station" >"$station_home/line-1.token")
vurn480-sim --link /tmp/vurn-records >/tmp/sim-records.out 2>&1 &
sim=$!
for _ in $(seq 300); do [ -e /tmp/vurn-records ] && break; sleep 0.1; done
station_cli() {
  XDG_CONFIG_HOME=$station_home/config XDG_STATE_HOME=$station_home/state flashvurn480-cli \
    --records-server "http://127.0.0.1:$port" --records-token-file "$station_home/line-1.token" "$@"
}
rc=0
station_cli --port /tmp/vurn-records --yes --module-id SN-DEB >/tmp/run-records.out 2>&1 || rc=$?
kill -TERM $sim
wait $sim || true
[ "$rc" -eq 0 ] || { cat /tmp/run-records.out >&2; echo "flashvurn480-cli ended with $rc" >&2; exit 1; }
if grep -q "wait for the records service\|waits for the records service" /tmp/run-records.out; then
  cat /tmp/run-records.out >&2; echo "the run's record was not delivered" >&2; exit 1
fi
outbox=$station_home/state/flashvurn480/records.jsonl
[ "$(wc -l <"$outbox")" -eq 1 ] || { echo "the outbox $outbox does not hold one record" >&2; exit 1; }
run_id=$(sed -n 's/.*"record_id":"\([^"]*\)".*/\1/p' "$outbox")
answer=$(request GET "/api/v1/records?module_id=SN-DEB" "$viewer")
echo "$answer" | tail -1
echo "$answer" | grep -q "\"record_id\":\"$run_id\"" && echo "$answer" | grep -q '"station":"line-1"' ||
  { echo "the run's record $run_id did not come back as line-1's" >&2; exit 1; }
# Nothing waits any more.
station_cli --deliver-records >/tmp/deliver.out 2>&1 || { cat /tmp/deliver.out >&2; exit 1; }
grep -qx "0 records delivered to the records service" /tmp/deliver.out || { cat /tmp/deliver.out >&2; exit 1; }

kill -TERM $service
wait $service || { echo "the service did not stop cleanly on SIGTERM:" >&2; cat /tmp/records.log >&2; exit 1; }
trap - EXIT
if grep -q -e "$station" -e "$viewer" /tmp/records.log; then echo "a token is in the log" >&2; exit 1; fi

echo "-- man $program"
man $program | head -3
