#!/usr/bin/env python3
"""Checks that a Windows program carries its icon and a version resource with
the tool's version, as Explorer's Properties show them.

Usage: version_resource.py PROGRAM.exe VERSION
"""
import subprocess
import sys


def resource(exe, kind):
    # wrestool (icoutils) extracts a resource type's raw bytes.
    return subprocess.run(["wrestool", "-x", "--raw", f"--type={kind}", exe],
                          capture_output=True, check=True).stdout


def string_value(block, key):
    # A String entry: its key then its value, both UTF-16LE, each ended by a
    # zero and the value aligned to 32 bits.
    text = block.decode("utf-16-le", errors="replace")
    at = text.find(key + "\0")
    if at < 0:
        return None
    rest = text[at + len(key) + 1:].lstrip("\0")
    return rest.split("\0", 1)[0]


def main():
    exe, version = sys.argv[1], sys.argv[2]
    info = resource(exe, 16)  # RT_VERSION
    problems = []
    if not info:
        problems.append("no version resource")
    else:
        for key in ("FileVersion", "ProductVersion"):
            if string_value(info, key) != version:
                problems.append(f"{key} is {string_value(info, key)!r}, expected {version!r}")
        for key in ("ProductName", "FileDescription"):
            if not string_value(info, key):
                problems.append(f"no {key}")
    if not resource(exe, 14):  # RT_GROUP_ICON
        problems.append("no icon")
    if problems:
        sys.exit(f"{exe}: " + "; ".join(problems))
    print(f"{exe.rsplit('/', 1)[-1]}: {string_value(info, 'FileDescription')}, "
          f"version {string_value(info, 'FileVersion')}, icon present")


if __name__ == "__main__":
    main()
