# Sourced by the deb stage (scripts/test-stages/60-deb.sh) and by test.sh:
# the clean Debian 12 root (debootstrap minbase) that the package is
# installed into, kept as a tarball. It depends on no checkout, so a fresh
# clone finds it as it finds the compiler cache (VURN_DEB_ROOT_CACHE moves
# it); the packages apt downloads into a root are kept beside it.
deb_root_cache=${VURN_DEB_ROOT_CACHE:-${XDG_CACHE_HOME:-${HOME:-/root}/.cache}/flashvurn480/debian12-root.tar}
deb_root_archives=${deb_root_cache%.tar}-apt

# Makes the cached root unless it is there already. debootstrap waits on the
# mirror far more than on the processor, so test.sh starts this beside the
# main build; the stage's own call then waits for that one (the lock) instead
# of making a second root.
ensure_deb_root_cache() {
  mkdir -p "$(dirname "$deb_root_cache")" "$deb_root_archives/partial"
  (
    flock 9
    [ -f "$deb_root_cache" ] && exit 0
    started=$SECONDS
    fresh=$(mktemp -d "${TMPDIR:-/tmp}/flashvurn480-debootstrap.XXXXXX")
    trap 'rm -rf "$fresh"' EXIT
    mirror=$(sed -n 's/^URIs: *\(\S*\/debian\)$/\1/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1)
    debootstrap --variant=minbase bookworm "$fresh/root" "${mirror:-http://deb.debian.org/debian}" >"$fresh/debootstrap.log" 2>&1 || {
      tail -20 "$fresh/debootstrap.log" >&2
      echo "debootstrap could not make a clean Debian 12 root (its log's end is above)" >&2
      exit 1
    }
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      rm -f "$fresh/root/etc/apt/sources.list"
      cp /etc/apt/sources.list.d/debian.sources "$fresh/root/etc/apt/sources.list.d/"
    fi
    rm -rf "$fresh/root/var/cache/apt/archives/"*.deb
    tar -C "$fresh/root" -cf "$deb_root_cache.part" . && mv "$deb_root_cache.part" "$deb_root_cache"
    echo "-- clean Debian 12 root made and cached ($(du -m "$deb_root_cache" | cut -f1) MB): $((SECONDS - started)) s"
  ) 9>"$deb_root_cache.lock"
}
