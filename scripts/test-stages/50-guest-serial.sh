#!/usr/bin/env bash
# The serial component, the port lister and flashvurn480-cli on the kernel's
# real serial drivers: a small Linux guest under QEMU (no KVM needed) drives an
# emulated FTDI USB adapter (/dev/ttyUSB0, ftdi_sio) and a 16550 (/dev/ttyS1,
# 8250) whose other ends are on host pseudo-terminals. Two boots: one with an
# echoing far end, one with vurn480-sim on each line paced at 57600 baud.
# Kernel and initramfs come from Debian packages and are kept in
# $BUILD/guest. Fails when the guest cannot boot.
set -euo pipefail
source "$(dirname "$0")/../stage-errors.sh"
cd "$(dirname "$0")/../.."
repo=$PWD
source scripts/deps.sh
ensure_guest_deps

build=$(cd "${BUILD:-build}" && pwd)
g=$build/guest
mkdir -p "$g"
started=$SECONDS
say() { echo "[guest-serial $((SECONDS - started)) s] $*"; }

cmake --build "$build" -j "${JOBS:-2}" --target serial_real_port_tests flashvurn480-cli vurn480-sim vurnpack >/dev/null

# 1. The kernel (scripts/guest/kernel-cache.sh).
source scripts/guest/kernel-cache.sh
ensure_guest_kernel_cache
kc=$guest_kernel_cache
kv=$(ls "$kc/kroot/lib/modules" | head -1)
md=$kc/kroot/lib/modules/$kv

# 2. The initramfs: busybox, /init and the drivers with what they need, in
# load order. Rebuilt only when /init or the kernel changes.
if [ ! -f "$g/initrd.gz" ] || [ scripts/guest/init -nt "$g/initrd.gz" ] || [ "$kc/vmlinux" -nt "$g/initrd.gz" ]; then
  ir=$g/initramfs
  rm -rf "$ir"; mkdir -p "$ir"/{bin,proc,sys,dev,tmp,lib/modules}
  cp /bin/busybox "$ir/bin/"
  install -m 755 scripts/guest/init "$ir/init"
  : >"$ir/modules.order"
  for m in ftdi_sio xhci-pci 9p 9pnet_virtio virtio_pci; do
    for f in $(grep -E "/$m\.ko[^:]*:" "$md/modules.dep" | tr -d ':' | tr ' ' '\n' | tac); do
      grep -qx "$f" "$ir/modules.order" && continue
      echo "$f" >>"$ir/modules.order"
      mkdir -p "$ir/lib/modules/$(dirname "$f")"; cp "$md/$f" "$ir/lib/modules/$f"
    done
  done
  (cd "$ir" && find . | cpio -o -H newc --quiet | gzip -6) >"$g/initrd.gz"
  say "initramfs: $(wc -l <"$ir/modules.order") modules, $(stat -c %s "$g/initrd.gz") bytes"
fi

# The guest's lines: ttyS0 is its console (our stdout), ttyS1 the 16550 under
# test, ttyUSB0 the FTDI adapter under test. The host's root is the guest's,
# read-only, so the build tree runs there unchanged.
qemu_cmd() {  # qemu_cmd PHASE UART_PTY USB_PTY: sets qemu
  qemu=(qemu-system-x86_64 -M pc -m 512 -smp 1 -display none -no-reboot \
    -kernel "$kc/vmlinux" -initrd "$g/initrd.gz" \
    -append "console=ttyS0 quiet panic=-1 vurn.phase=$1 vurn.script=$repo/scripts/guest/guest_tests.sh vurn.build=$build vurn.package=$g/small.bin" \
    -serial stdio \
    -chardev serial,id=uart,path="$2" -device isa-serial,chardev=uart \
    -device qemu-xhci -chardev serial,id=usb,path="$3" -device usb-serial,chardev=usb,serial=GUEST0001 \
    -virtfs local,path=/,mount_tag=host,security_model=none,readonly=on,multidevs=remap)
}

# Reads a boot's console log: passes when the guest ran its phase and all of
# it passed; a guest that never got there is a failure too.
verdict() {  # verdict PHASE LOG QEMU_STATUS
  local rc
  rc=$(sed -n "s/.*@@VURN-GUEST phase=$1 rc=\([0-9]*\)@@.*/\1/p" "$2" | tail -1)
  if [ -z "$rc" ]; then
    echo "FAIL: the guest did not finish its $1 phase (qemu status $3; console in $2)" >&2
    return 1
  fi
  [ "$rc" = 0 ] || { echo "FAIL: $1 phase in the guest ended with status $rc, $(grep -c '^FAIL' "$2") checks failed (console in $2)" >&2; return 1; }
}

limit=${GUEST_SECONDS:-150}
status=0

# 3. First boot: the serial component's tests and the port lister.
say "boot 1: serial component and port lister on ttyUSB0 and ttyS1 (echoing far end)"
boot=$SECONDS
set +e
qemu_cmd devices @UART@ @USB@
python3 scripts/guest/echo_end.py "$limit" UART USB -- "${qemu[@]}" | tee "$g/devices.log"
q=${PIPESTATUS[0]}
set -e
say "boot 1 took $((SECONDS - boot)) s"
verdict devices "$g/devices.log" "$q" || status=1

# 4. Second boot: whole runs against the simulator, one path on each line.
python3 - "$g/small.hex" <<'PY'
import sys
# 40 data lines of 32 bytes and the end record: a run of a few seconds.
with open(sys.argv[1], "w") as f:
    for i in range(40):
        data = bytes((i * 7 + b * 13) & 0xFF for b in range(32))
        rec = bytes([len(data), (i * 32) >> 8, (i * 32) & 0xFF, 0]) + data
        f.write(":" + rec.hex().upper() + "%02X\n" % (-sum(rec) & 0xFF))
    f.write(":00000001FF\n")
PY
"$build/bin/vurnpack" build --version 1.25 --build-time 1765886400 --seed 7 "$g/small.hex" -o "$g/small.bin" >/dev/null
sims=()
stop_sims() { for p in "${sims[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null || true; done; sims=(); }
trap stop_sims EXIT
start_sim() {  # start_sim NAME ARGS...: sets pty to the slave's path
  local name=$1; shift
  rm -f "$g/$name.pty" "$g/$name.hex"
  "$build/bin/vurn480-sim" --link "$g/$name.pty" --pace 57600 --flash-out "$g/$name.hex" --report "$g/$name.report" "$@" >"$g/$name.sim.log" 2>&1 &
  sims+=($!)
  for _ in $(seq 300); do [ -e "$g/$name.pty" ] && break; sleep 0.1; done
  pty=$(readlink -f "$g/$name.pty")
  [ -c "$pty" ] || { echo "FAIL: vurn480-sim made no pseudo-terminal: $(cat "$g/$name.sim.log")" >&2; exit 1; }
}
# Application 1.24: the package is newer, nothing to remove, so the run goes
# on to the ISP stage. Application 1.00: the update removes the events.
start_sim usb --app-version 124010125; usb_pty=$pty
start_sim uart --app-version 100010109; uart_pty=$pty
say "boot 2: flashvurn480-cli on ttyUSB0 (vurn480-sim at $usb_pty) and ttyS1 (vurn480-sim at $uart_pty), paced at 57600"
boot=$SECONDS
set +e
qemu_cmd cli "$uart_pty" "$usb_pty"
timeout "$limit" "${qemu[@]}" </dev/null 2>&1 | tr -d '\r' | tee "$g/cli.log"
q=${PIPESTATUS[0]}
set -e
say "boot 2 took $((SECONDS - boot)) s"
stop_sims
verdict cli "$g/cli.log" "$q" || status=1
for line in usb uart; do
  if python3 - "$g/small.hex" "$g/$line.hex" <<'PY'
import os, sys
if not os.path.exists(sys.argv[2]): sys.exit(1)  # the simulator never wrote its flash
def image(path):
    mem, base = {}, 0
    for rec in open(path):
        rec = rec.strip()
        if not rec.startswith(":"): continue
        b = bytes.fromhex(rec[1:])
        n, addr, kind = b[0], (b[1] << 8) | b[2], b[3]
        if kind == 0:
            for k in range(n): mem[base + addr + k] = b[4 + k]
        elif kind == 2: base = ((b[4] << 8) | b[5]) << 4
        elif kind == 4: base = ((b[4] << 8) | b[5]) << 16
    return mem
sys.exit(0 if image(sys.argv[1]) == image(sys.argv[2]) else 1)
PY
  then echo "PASS simulator's flash on the $line line holds the package"
  else echo "FAIL simulator's flash on the $line line differs from the package" >&2; status=1
  fi
done

say "done: $([ $status = 0 ] && echo passed || echo FAILED)"
exit $status
