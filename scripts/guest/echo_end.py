#!/usr/bin/env python3
"""Plays the far end of the guest's serial lines: echoes every byte back.
Usage: echo_end.py SECONDS NAME... -- qemu-command...
Each NAME gets a pty pair; @NAME@ in the command becomes the slave's path
(for QEMU's -chardev serial,path=). The guest console (QEMU's stdout) is
copied to ours. Exits with QEMU's status, or 124 when QEMU ran longer than
SECONDS and was killed."""
import os, select, subprocess, sys, time, tty

limit = float(sys.argv[1])
i = sys.argv.index("--")
names, cmd = sys.argv[2:i], sys.argv[i + 1:]
lines = {}
for name in names:
    master, slave = os.openpty()
    tty.setraw(slave)
    os.set_blocking(master, False)
    # The slave stays open here: without a holder the master reads EIO
    # whenever QEMU closes its side.
    lines[master] = {"name": name, "slave": slave, "out": b"", "echoed": 0}
    cmd = [a.replace(f"@{name}@", os.ttyname(slave)) for a in cmd]

qemu = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
console = qemu.stdout.fileno()
deadline = time.monotonic() + limit
timed_out = False
while True:
    if time.monotonic() > deadline:
        qemu.kill()
        timed_out = True
    writable = [m for m, l in lines.items() if l["out"]]
    ready, can_write, _ = select.select([console, *lines], writable, [], 0.1)
    if console in ready:
        data = os.read(console, 4096)
        if not data:
            break
        sys.stdout.buffer.write(data.replace(b"\r", b""))
        sys.stdout.flush()
    for m in ready:
        if m in lines:
            try:
                lines[m]["out"] += os.read(m, 65536)
            except OSError:
                pass
    for m in can_write:
        try:
            n = os.write(m, lines[m]["out"])
            lines[m]["out"] = lines[m]["out"][n:]
            lines[m]["echoed"] += n
        except BlockingIOError:
            pass
qemu.wait()
for l in lines.values():
    print(f"host end {l['name']}: echoed {l['echoed']} bytes", flush=True)
sys.exit(124 if timed_out else qemu.returncode)
