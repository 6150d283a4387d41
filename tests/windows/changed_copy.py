#!/usr/bin/env python3
"""Writes a copy of a file with one byte changed inside a given text, as a
damaged download or a tampered file would be: the first occurrence of TEXT
(which must be there, so the change lands in content a signature covers).

Usage: changed_copy.py IN OUT TEXT
"""
import sys


def main():
    source, target, text = sys.argv[1], sys.argv[2], sys.argv[3].encode()
    data = bytearray(open(source, "rb").read())
    at = data.find(text)
    if at < 0:
        sys.exit(f"{source}: no \"{sys.argv[3]}\" in it to change")
    data[at] ^= 0x20  # the letter's case: same length, same layout
    open(target, "wb").write(bytes(data))


if __name__ == "__main__":
    main()
