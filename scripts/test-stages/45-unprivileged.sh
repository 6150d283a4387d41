#!/usr/bin/env bash
# The tables of what another user of the PC may try (trusted keys and the
# policy, files the tool writes, the ISP tool's copy) again as an ordinary
# user: the main run covers them as root, but root reads every folder, so
# the cases of an unreadable policy folder only show here; those that need
# another user's file only show as root. Uses the main build's programs.
set -euo pipefail
source "$(dirname "$0")/../stage-errors.sh"
cd "$(dirname "$0")/../.."
bin=$PWD/build/bin
user=nobody
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIPPED: this stage switches to the user $user and needs root; the main run was the ordinary user's"
  exit 0
fi
reachable() { runuser -u "$user" -- test -x "$bin/trust_tests" -a -r "$PWD/tests/trust/data/acme.pub.pem"; }
if ! reachable; then
  if [ "${1:-}" = --reached ]; then
    echo "FAILED: the user $user still cannot reach $bin or the test fixtures" >&2
    exit 1
  fi
  # A checkout below a private folder (/root, a home folder): in a mount
  # namespace of this stage's own, that folder is covered by an empty one
  # that every user may enter, with the checkout put back at its own path,
  # so the programs' compiled-in paths still hold. Nothing outside changes.
  blocked=/
  path=
  IFS=/ read -ra parts <<<"${PWD#/}"
  for part in "${parts[@]}"; do
    path=$path/$part
    if ! runuser -u "$user" -- test -x "$path"; then blocked=$path; break; fi
  done
  if [ "$blocked" = / ] || ! unshare --mount --propagation private true 2>/dev/null; then
    echo "FAILED: the user $user cannot reach $bin or the test fixtures, and no mount namespace can show them;" >&2
    echo "        clone the project where every user may enter, or run these tests as an ordinary user yourself" >&2
    exit 1
  fi
  echo "The checkout is below $blocked, which the user $user cannot enter: running in a mount namespace that opens it"
  exec unshare --mount --propagation private -- bash -c '
    set -eu
    kept=$(mktemp -d)
    mount --bind "$2" "$kept"
    mount -t tmpfs -o mode=0755 vurn-unprivileged "$1"
    mkdir -p "$2"
    mount --bind "$kept" "$2"
    exec bash "$2/scripts/test-stages/45-unprivileged.sh" --reached' _ "$blocked" "$PWD"
fi
# The tests' scratch folders go into a folder of that user's own.
scratch=$(mktemp -d)
chown "$user" "$scratch"
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
run() { runuser -u "$user" -- env TMPDIR="$scratch" "$@"; }
run "$bin/trust_tests" --gtest_filter='TrustGuard.*:PackageSignature.*:TrustStore.*'
run "$bin/base_tests"
run "$bin/isp_stage_tests"
run "$bin/bad_input_tests" --gtest_filter='PlantedLinks.*:*Escaped*'
