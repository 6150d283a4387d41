#!/usr/bin/env bash
# The tables of what another user of the PC may try (trusted keys and the
# policy, files the tool writes, the ISP tool's copy) again as an ordinary
# user: the main run covers them as root, but root reads every folder, so
# the cases of an unreadable policy folder only show here; those that need
# another user's file only show as root. Uses the main build's programs.
set -euo pipefail
cd "$(dirname "$0")/../.."
bin=$PWD/build/bin
user=nobody
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIPPED: this stage switches to the user $user and needs root; the main run was the ordinary user's"
  exit 0
fi
if ! runuser -u "$user" -- test -x "$bin/trust_tests" -a -r "$PWD/tests/trust/data/acme.pub.pem"; then
  echo "FAILED: the user $user cannot reach $bin or the test fixtures (a checkout below a private folder such as /root?);" >&2
  echo "        clone the project where every user may enter, or run these tests as an ordinary user yourself" >&2
  exit 1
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
