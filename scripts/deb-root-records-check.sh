#!/bin/bash
# Run inside the clean Debian 12 root after flashvurn480-records is
# installed: the installed service on SQLite as its own user, a station's
# token, one record posted and read back over HTTP (bash's /dev/tcp: the
# root has no HTTP client), and its man page.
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
for _ in $(seq 200); do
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
kill -TERM $service
wait $service || { echo "the service did not stop cleanly on SIGTERM:" >&2; cat /tmp/records.log >&2; exit 1; }
trap - EXIT
if grep -q -e "$station" -e "$viewer" /tmp/records.log; then echo "a token is in the log" >&2; exit 1; fi

echo "-- man $program"
man $program | head -3
