#!/usr/bin/env python3
"""Writes a REGEDIT4 file into a Wine prefix that is not running, the way Wine keeps its registry.

    reg-append.py PREFIX FILE.reg [SYSTEM_FOLDER...]

Wine keeps HKEY_LOCAL_MACHINE in PREFIX/system.reg (HKEY_CLASSES_ROOT as its Software\\Classes) and
HKEY_CURRENT_USER in PREFIX/user.reg, as sections "[Key\\\\Path] time" followed by value lines in
the same notation as REGEDIT4. Each section of FILE.reg is appended to the file of its root; when
the wineserver loads the file, a key named twice gets the values of both sections. This saves
starting the prefix (services, devices, desktop) just to import a few values. Only string and
DWORD values are taken; anything else is refused, and nothing is written then.

Each SYSTEM_FOLDER (a path on the host) then gets the system attribute the way Wine keeps it, in
its user.DOSATTRIB extended attribute (a device's storage card is such a folder). Where the file
system keeps no such attributes the registry is still written and the status is 3, so that the
caller can set the attribute through Wine instead.
"""
import os
import re
import sys
import time

ROOTS = {
    "HKEY_LOCAL_MACHINE": ("system.reg", ""),
    "HKEY_CLASSES_ROOT": ("system.reg", "Software\\Classes\\"),
    "HKEY_CURRENT_USER": ("user.reg", ""),
}
VALUE = re.compile(r'^(@|"(?:[^"\\]|\\.)*")=("(?:[^"\\]|\\.)*"|dword:[0-9a-fA-F]{8})$')


def sections(lines):
    """(file, key, [value lines]) for each section of a REGEDIT4 text."""
    out = []
    if not lines or lines[0].strip() != "REGEDIT4":
        raise ValueError("not a REGEDIT4 file")
    for number, line in enumerate(lines[1:], start=2):
        line = line.rstrip("\r\n")
        if not line.strip():
            continue
        if line.startswith("[") and line.endswith("]"):
            root, _, path = line[1:-1].partition("\\")
            if root not in ROOTS or not path:
                raise ValueError(f"line {number}: no key of a known root: {line}")
            file, prefix = ROOTS[root]
            out.append((file, prefix + path, []))
        elif VALUE.match(line) and out:
            out[-1][2].append(line)
        else:
            raise ValueError(f"line {number}: not a string or DWORD value: {line}")
    return out


def ascii_escaped(text):
    """Wine's files are ASCII: other characters are written as \\x and four hex digits."""
    return "".join(c if 32 <= ord(c) < 127 else "\\x%04x" % ord(c) for c in text)


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    prefix, regfile, system_folders = argv[1], argv[2], argv[3:]
    try:
        with open(regfile, encoding="utf-8") as f:
            parsed = sections(f.readlines())
    except (OSError, ValueError) as e:
        print(f"reg-append: {regfile}: {e}", file=sys.stderr)
        return 1
    stamp = int(time.time())
    texts = {"system.reg": [], "user.reg": []}
    for file, key, values in parsed:
        texts[file].append("\n[" + ascii_escaped(key.replace("\\", "\\\\")) + f"] {stamp}\n" +
                           "".join(ascii_escaped(v) + "\n" for v in values))
    for file, parts in texts.items():
        if parts:
            with open(f"{prefix}/{file}", "a", encoding="utf-8") as f:
                f.write("".join(parts))
    status = 0
    for folder in system_folders:
        try:
            os.setxattr(folder, "user.DOSATTRIB", b"0x4")
        except OSError as e:
            print(f"reg-append: {folder}: no system attribute here ({e.strerror})", file=sys.stderr)
            status = 3
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
