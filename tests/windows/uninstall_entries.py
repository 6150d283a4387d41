#!/usr/bin/env python3
"""Reads `reg query HKLM\\...\\Uninstall /s` from stdin and prints one line
per "Apps & features" entry named NAME: its key (the ProductCode), its
DisplayVersion and its Publisher, separated by tabs.

Usage: wine reg query ... /s | uninstall_entries.py NAME
"""
import sys


def main():
    name = sys.argv[1]
    entries, key, values = [], None, {}

    def close():
        if key and values.get("DisplayName") == name:
            entries.append((key.rsplit("\\", 1)[-1], values.get("DisplayVersion", ""), values.get("Publisher", "")))

    for line in sys.stdin.read().replace("\r", "").splitlines():
        if line.startswith("HKEY_"):
            close()
            key, values = line.strip(), {}
        elif line.startswith(" ") and "REG_" in line:
            parts = line.strip().split(None, 2)
            values[parts[0]] = parts[2] if len(parts) > 2 else ""
    close()
    for entry in entries:
        print("\t".join(entry))


if __name__ == "__main__":
    main()
