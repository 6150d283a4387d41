#!/usr/bin/env bash
# The Debian package: builds it, checks it with lintian, desktop-file-validate
# and appstreamcli, then installs it with apt into a clean Debian 12 root
# (debootstrap minbase) and runs the installed programs there, with nothing
# from the build tree: each --version, --list-ports, a whole run of
# flashvurn480-cli against the simulated module (flash compared byte for
# byte), the wizard started offscreen and closed, and its man page; and the
# records service package installed beside it, run there on SQLite as its
# own user (a station's token, one record posted and read back).
#
# The bare root is cached (scripts/deb-root.sh) and unpacked afresh for every
# run; the packages apt downloads are kept beside it, never installed into
# the cache.
set -euo pipefail
source "$(dirname "$0")/../stage-errors.sh"
cd "$(dirname "$0")/../.."
source scripts/deps.sh
source scripts/project-version.sh
source scripts/deb-root.sh
ensure_deb_deps
ensure_deb_root_deps
version=$(project_version)

lap_start=$SECONDS
lap() { echo "-- $1: $((SECONDS - lap_start)) s"; lap_start=$SECONDS; }

debs=$(scripts/package-deb.sh | tail -2)
deb=$(echo "$debs" | tail -1)
records_deb=$(echo "$debs" | head -1)
lap "packages built ($(du -k "$deb" | cut -f1) KiB, records service $(du -k "$records_deb" | cut -f1) KiB)"

echo "-- lintian"
lintian --fail-on error --tag-display-limit 0 "$deb" "$records_deb" || { echo "lintian reports errors" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/flashvurn480-deb.XXXXXX")
chroot_root=$work/root
mounted=()
cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP
dpkg-deb -x "$deb" "$work/contents"
desktop-file-validate "$work/contents/usr/share/applications/"*.desktop
appstreamcli validate --no-net "$work/contents/usr/share/metainfo/"*.xml
lap "checks"

ensure_deb_root_cache
lap "clean Debian 12 root ready"

mkdir "$chroot_root"
tar -C "$chroot_root" -xf "$deb_root_cache"
mount -t proc proc "$chroot_root/proc" && mounted+=("$chroot_root/proc")
# A pseudo-terminal instance of the root's own, for the simulated module.
mount -t devpts -o newinstance,ptmxmode=0666 devpts "$chroot_root/dev/pts" && mounted+=("$chroot_root/dev/pts")
ln -sf pts/ptmx "$chroot_root/dev/ptmx"
mount --bind "$deb_root_archives" "$chroot_root/var/cache/apt/archives" && mounted+=("$chroot_root/var/cache/apt/archives")
cp "$deb" "$records_deb" "$chroot_root/tmp/"
cp -L /etc/resolv.conf "$chroot_root/etc/resolv.conf" 2>/dev/null || true
# A root thrown away after the run needs no fsync per file, which is most of
# dpkg's time on a busy machine.
echo force-unsafe-io >"$chroot_root/etc/dpkg/dpkg.cfg.d/unsafe-io"
lap "root unpacked"

in_root() { chroot "$chroot_root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }
in_root apt-get update -qq >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; exit 1; }
# man-db only to read the page; everything else is what the package pulls.
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  "/tmp/$(basename "$deb")" "/tmp/$(basename "$records_deb")" man-db >>"$work/apt.log" 2>&1 ||
  { tail -30 "$work/apt.log" >&2; exit 1; }
dev=$(in_root dpkg-query -W -f='${Package}\n' | grep -- '-dev$' || true)
[ -z "$dev" ] || { echo "installing the package pulled development packages: $dev" >&2; exit 1; }
echo "installed with $(in_root dpkg-query -W -f='${Package}\n' | wc -l) packages in the root"
lap "apt install"

cp scripts/deb-root-check.sh "$chroot_root/tmp/"
in_root bash /tmp/deb-root-check.sh "$version"
python3 tests/windows/same_flash.py firmware/builtin_firmware.hex "$chroot_root/out/flash.hex"
python3 tests/windows/same_flash.py firmware/builtin_firmware.hex "$chroot_root/out/builtin.hex"
echo "flash and the installed vurnpack's dump both match firmware/builtin_firmware.hex byte for byte"
lap "installed programs"

cp scripts/deb-root-records-check.sh "$chroot_root/tmp/"
in_root bash /tmp/deb-root-records-check.sh "$version"
lap "installed records service"
