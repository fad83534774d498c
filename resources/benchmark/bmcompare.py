#!/usr/bin/env python3
"""Writes bmcompare.dat, the benchmark's comparison file, from the readable table bmcompare.txt.

    python3 resources/benchmark/bmcompare.py           rewrite bmcompare.dat beside this script
    python3 resources/benchmark/bmcompare.py --check   fail when bmcompare.dat differs from the table

Each table line is "name | CPU | RAM | Storage | Video" (scores 0 to 10); blank lines and lines
starting with '#' are left out. Each becomes one 1,056-byte record: the name as UTF-16LE, zero
terminated and zero filled to 1,024 bytes (at most 511 characters), then the four scores as
little-endian IEEE 754 doubles.
"""

import struct
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
NAME_BYTES = 1024
RECORD_BYTES = 1056
MAX_ENTRIES = 99


def parse(text):
    entries = []
    for number, line in enumerate(text.splitlines(), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        fields = [f.strip() for f in line.split("|")]
        if len(fields) != 5:
            raise SystemExit(f"bmcompare.txt:{number}: want 'name | CPU | RAM | Storage | Video'")
        name = fields[0]
        if not name:
            raise SystemExit(f"bmcompare.txt:{number}: empty name (the program would skip it)")
        try:
            scores = [float(f) for f in fields[1:]]
        except ValueError:
            raise SystemExit(f"bmcompare.txt:{number}: a score is not a number")
        for s in scores:
            if not 0.0 <= s <= 10.0:
                raise SystemExit(f"bmcompare.txt:{number}: score {s} outside 0 to 10")
        entries.append((name, scores))
    if len(entries) > MAX_ENTRIES:
        raise SystemExit(f"bmcompare.txt: {len(entries)} entries, the program keeps {MAX_ENTRIES}")
    return entries


def record(name, scores):
    encoded = name.encode("utf-16-le")
    if len(encoded) > NAME_BYTES - 2:
        raise SystemExit(f"{name!r}: longer than 511 UTF-16 code units")
    data = encoded.ljust(NAME_BYTES, b"\0") + struct.pack("<4d", *scores)
    assert len(data) == RECORD_BYTES
    return data


def render(text):
    return b"".join(record(name, scores) for name, scores in parse(text))


def main():
    data = render((HERE / "bmcompare.txt").read_text(encoding="utf-8"))
    target = HERE / "bmcompare.dat"
    if "--check" in sys.argv[1:]:
        if not target.exists() or target.read_bytes() != data:
            raise SystemExit("bmcompare.dat is out of date: run bmcompare.py")
        return
    target.write_bytes(data)


if __name__ == "__main__":
    main()
