#!/usr/bin/env python3
"""Writes the deterministic firmware image packed into the built-in package.

The bytes are made up but shaped like a small firmware: a vector table, an
identity string, code-like filler and 0xFF padding, spread over three regions
so the package needs extended linear address records and has gaps. Run it
again to regenerate firmware/builtin_firmware.hex byte for byte:

    python3 firmware/generate_builtin_image.py > firmware/builtin_firmware.hex
"""
import sys

REGIONS = [(0x000000, 0x0C000), (0x010000, 0x30000), (0x040000, 0x0E200)]
RECORD = 32


def filler(seed):
    # A fixed linear congruential sequence: the same bytes on every machine.
    state = seed
    while True:
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        yield (state >> 16) & 0xFF


def region_bytes(index, base, size):
    gen = filler(0x480 + index)
    data = bytearray(next(gen) for _ in range(size))
    if index == 0:
        for i in range(64):  # vector table: jumps into the code region
            addr = 0x0400 + i * 0x40
            data[i * 4:i * 4 + 4] = bytes([0x0C, 0x94, addr & 0xFF, addr >> 8])
        ident = b"VURN-480 built-in firmware 1.25\0"
        data[0x100:0x100 + len(ident)] = ident
    # Erased flash at the end of every region.
    pad = size // 16
    data[size - pad:] = b"\xFF" * pad
    return bytes(data)


def record(rtype, address, data):
    body = bytes([len(data), address >> 8, address & 0xFF, rtype]) + data
    check = (-sum(body)) & 0xFF
    return ":" + (body + bytes([check])).hex().upper()


def main():
    out = []
    upper = 0
    for index, (base, size) in enumerate(REGIONS):
        data = region_bytes(index, base, size)
        for offset in range(0, size, RECORD):
            address = base + offset
            if address >> 16 != upper:
                upper = address >> 16
                out.append(record(0x04, 0, bytes([upper >> 8, upper & 0xFF])))
            out.append(record(0x00, address & 0xFFFF, data[offset:offset + RECORD]))
    out.append(record(0x01, 0, b""))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
