#!/bin/sh
# Runs a test program as an ordinary user: the kernel lets root past a
# terminal's exclusive mode, so only a non-root run shows whether a port is
# really free again after Close. Exits 77 (skipped) when that is not possible.
if [ "$(id -u)" -ne 0 ]; then
  exec "$@"
fi
command -v setpriv >/dev/null || exit 77
as_user="setpriv --reuid=65534 --regid=65534 --clear-groups"
$as_user test -x "$1" || exit 77
exec $as_user "$@"
