#!/usr/bin/env bash
# ./test.sh as on a fresh Debian 12 machine: a fresh clone of this checkout's
# HEAD runs it as root in a chroot of a clean Debian 12 (debootstrap minbase,
# the deb stage's cached root), where nothing of the build is installed and
# the compiler cache, the Debian root and the guest's kernel are all still to
# be made. Prints test.sh's own stage times; the whole log is kept.
#
#   sudo bench/cold-test-run.sh [LOG]      (default: /tmp/flashvurn480-cold.log)
#
# Needs root, the network to the Debian mirror, and about 25 minutes of a
# machine that runs nothing else: the figure is the point.
set -euo pipefail
cd "$(dirname "$0")/.."
log=${1:-/tmp/flashvurn480-cold.log}
[ "$(id -u)" -eq 0 ] || { echo "cold-test-run: needs root (chroot, mounts, apt in the root)" >&2; exit 1; }
source scripts/deps.sh
install_packages debootstrap
source scripts/deb-root.sh
ensure_deb_root_cache

root=$(mktemp -d "${TMPDIR:-/tmp}/flashvurn480-cold.XXXXXX")
mounted=()
# Every mount point at or below $1 (the folder itself need not be one).
mounts_below() { awk -v top="$1" '$2 == top || index($2, top "/") == 1 { print $2 }' /proc/self/mounts; }
cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2>/dev/null || true; done
  # Whatever test.sh left mounted inside (the deb stage's own root) goes too,
  # before anything is removed: nothing below the root may reach the host.
  mounts_below "$root" | sort -r | while read -r m; do umount -l "$m" 2>/dev/null || true; done
  if [ -n "$(mounts_below "$root")" ]; then
    echo "cold-test-run: $root still has mounts; left in place" >&2
  else
    rm -rf "$root"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

tar -C "$root" -xf "$deb_root_cache"
# The root a mount of its own, as a machine's / is: a mount namespace made
# inside (the unprivileged stage's) can then make its mounts private.
mount --bind "$root" "$root" && mounted+=("$root")
mount -t proc proc "$root/proc" && mounted+=("$root/proc")
mount -t sysfs -o ro sysfs "$root/sys" && mounted+=("$root/sys")
# Pseudo-terminals of the root's own, for the simulated modules.
mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts" && mounted+=("$root/dev/pts")
ln -sf pts/ptmx "$root/dev/ptmx"
mount -t tmpfs tmpfs "$root/dev/shm" && mounted+=("$root/dev/shm")
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
git clone -q . "$root/root/flashvurn480"
echo "cold-test-run: $(git -C "$root/root/flashvurn480" log --oneline -1), log in $log"

rc=0
chroot "$root" env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
  TERM=dumb bash -c 'cd /root/flashvurn480 && ./test.sh' >"$log" 2>&1 || rc=$?
grep -E '^== [^ ]+( [^ ]+)*: [0-9]+ s( \(cpu [0-9]+ s\))?$' "$log" || true
echo "cold-test-run: test.sh exited with $rc"
exit $rc
