#!/usr/bin/env python3
"""Exits 0 when two Intel HEX files hold the same bytes at the same addresses.

Usage: same_flash.py EXPECTED.hex ACTUAL.hex
"""
import sys


def image(path):
    memory, base = {}, 0
    with open(path) as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line:
                continue
            if not line.startswith(":"):
                sys.exit(f"{path}:{number}: not an Intel HEX record")
            raw = bytes.fromhex(line[1:])
            count, address, kind, data = raw[0], int.from_bytes(raw[1:3], "big"), raw[3], raw[4:4 + raw[0]]
            if len(data) != count or sum(raw) & 0xFF:
                sys.exit(f"{path}:{number}: damaged record")
            if kind == 0:
                for i, byte in enumerate(data):
                    memory[base + address + i] = byte
            elif kind == 2:
                base = int.from_bytes(data, "big") << 4
            elif kind == 4:
                base = int.from_bytes(data, "big") << 16
            elif kind == 1:
                break
    return memory


expected, actual = image(sys.argv[1]), image(sys.argv[2])
if expected != actual:
    differ = sorted(a for a in expected.keys() | actual.keys() if expected.get(a) != actual.get(a))
    sys.exit(f"flash differs from {sys.argv[1]} at {len(differ)} addresses, first 0x{differ[0]:04X}")
print(f"flash matches {sys.argv[1]}: {len(expected)} bytes")
