#!/usr/bin/python3
"""Does a client get into an X server while the server's only client leaves?

Starts Xvfb twice, as it was started before (resetting when its last client
leaves) and as the test stages start it now (-noreset), and in each round
lets client A connect, then client B connect just before or just after A
closes. Prints what the B clients met (docs/reliability.md has the figures).
A round whose A was itself turned away (by the reset that the previous
round's last client started) counts as such.

  scripts/display-reset-race.py [ROUNDS]      (default 300)
"""
import collections
import os
import socket
import struct
import subprocess
import sys
import tempfile


def connect(display):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.connect("\0/tmp/.X11-unix/X" + display)  # the server's abstract socket
    return s


def receive(s, n):
    data = b""
    while len(data) < n:
        chunk = s.recv(n - len(data))
        if not chunk:
            break
        data += chunk
    return data


def set_up(s):
    """The connection setup, no authorisation: what the server answers."""
    try:
        s.sendall(struct.pack("<BxHHHHxx", 0x6C, 11, 0, 0, 0))
        head = receive(s, 8)
        if len(head) < 8:
            return "closed before its reply"
        body = receive(s, struct.unpack("<H", head[6:8])[0] * 4)
        return "in" if head[0] == 1 else "refused: " + body[: head[1]].decode(errors="replace")
    except OSError as e:
        return e.strerror


def rounds(display, count, b_first):
    met = collections.Counter()
    for _ in range(count):
        a = connect(display)
        answer = set_up(a)
        if answer != "in":
            met["A turned away: " + answer] += 1
            a.close()
            continue
        if b_first:
            b = connect(display)
            a.close()
        else:
            a.close()
            b = connect(display)
        met["B " + set_up(b)] += 1
        b.close()
    return met


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 300
    for options in ([], ["-noreset"]):
        with tempfile.TemporaryFile() as told:
            server = subprocess.Popen(["Xvfb", "-displayfd", str(told.fileno()), "-screen", "0", "640x480x24",
                                       "-nolisten", "tcp"] + options, pass_fds=[told.fileno()],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                display = ""
                while not display.endswith("\n"):
                    if server.poll() is not None:
                        sys.exit("Xvfb did not start")
                    display = os.pread(told.fileno(), 16, 0).decode()
                display = display.strip()
                for b_first in (True, False):
                    met = rounds(display, count, b_first)
                    when = "just before A leaves" if b_first else "just after A left"
                    print("Xvfb %-9s B connects %-20s %s" % (" ".join(options) or "(resets)", when, dict(met)))
            finally:
                server.terminate()
                server.wait()


main()
