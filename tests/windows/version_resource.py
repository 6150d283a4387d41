#!/usr/bin/env python3
"""Checks that a Windows program carries its icon and a version resource with
the tool's version, its publisher and copyright, as Explorer's Properties
show them.

Usage: version_resource.py PROGRAM.exe VERSION
"""
import pathlib
import re
import subprocess
import sys

COPYRIGHT_FILE = pathlib.Path(__file__).resolve().parents[2] / "packaging/debian/copyright"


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


def rights_holder():
    # The one line that names the years and the holder of the rights.
    match = re.search(r"^Copyright: ([0-9][0-9-]*) (.+)$", COPYRIGHT_FILE.read_text(), re.M)
    if not match:
        sys.exit(f"{COPYRIGHT_FILE}: no line \"Copyright: YEARS HOLDER\"")
    return match.group(1), match.group(2)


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
        years, holder = rights_holder()
        if string_value(info, "CompanyName") != holder:
            problems.append(f"CompanyName is {string_value(info, 'CompanyName')!r}, expected {holder!r}")
        copyright_text = string_value(info, "LegalCopyright") or ""
        if years not in copyright_text or holder not in copyright_text:
            problems.append(f"LegalCopyright is {copyright_text!r}, expected the years {years} and {holder!r}")
    if not resource(exe, 14):  # RT_GROUP_ICON
        problems.append("no icon")
    if problems:
        sys.exit(f"{exe}: " + "; ".join(problems))
    print(f"{exe.rsplit('/', 1)[-1]}: {string_value(info, 'FileDescription')}, "
          f"version {string_value(info, 'FileVersion')}, {string_value(info, 'LegalCopyright')}, icon present")


if __name__ == "__main__":
    main()
