# Sourced by the guest-serial stage and by test.sh: the guest's kernel, the
# package linux-image-amd64 points at, unpacked only. It depends on no
# checkout, so it is kept outside it (VURN_GUEST_KERNEL_CACHE, default
# ~/.cache/flashvurn480/guest-kernel) and a fresh clone skips the download.
guest_kernel_cache=${VURN_GUEST_KERNEL_CACHE:-${XDG_CACHE_HOME:-${HOME:-/root}/.cache}/flashvurn480/guest-kernel}

# Unpacks the kernel unless it is there already, in a folder of its own that
# is moved into place whole. test.sh starts this beside the main build (it is
# mostly a download); the stage's own call then waits for that one (the lock).
ensure_guest_kernel_cache() {
  mkdir -p "$(dirname "$guest_kernel_cache")"
  (
    flock 9
    [ -f "$guest_kernel_cache/vmlinux" ] && exit 0
    started=$SECONDS
    new=$(mktemp -d "$guest_kernel_cache.XXXXXX")
    trap 'rm -rf "$new"' EXIT
    pkg=$(apt-cache depends linux-image-amd64 | awk '/Depends: linux-image-/{print $2; exit}')
    [ -n "$pkg" ] || { echo "no kernel package behind linux-image-amd64 (apt-get update?)" >&2; exit 1; }
    (cd "$new" && apt-get download -q "$pkg" >/dev/null)
    dpkg -x "$new/${pkg}"_*.deb "$new/kroot"
    rm -f "$new"/*.deb
    kv=$(ls "$new/kroot/lib/modules" | head -1)
    depmod -b "$new/kroot" "$kv"
    # The bzImage is xz inside; QEMU boots the plain ELF kernel directly and
    # saves the guest seconds of decompressing under emulation.
    off=$(grep -abo $'\xfd7zXZ' "$new/kroot/boot/vmlinuz-$kv" | head -1 | cut -d: -f1)
    tail -c +$((off + 1)) "$new/kroot/boot/vmlinuz-$kv" | xz -dc >"$new/vmlinux" 2>/dev/null || true
    rm -rf "$guest_kernel_cache"
    mv "$new" "$guest_kernel_cache"
    echo "[guest kernel] $pkg unpacked: $((SECONDS - started)) s"
  ) 9>"$guest_kernel_cache.lock"
}
