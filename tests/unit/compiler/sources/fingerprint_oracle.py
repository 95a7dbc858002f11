#!/usr/bin/env python3
"""Checks the declaration fingerprints that zolv-api-hash prints against an
independent computation: each fixture NAME.zv has NAME.records, the records
the fingerprint must feed, one per line ("prefix declaration", a literal \\n
standing for a line feed inside a joined declaration). The hash is 64-bit
FNV-1a from the seed 0x14650fb0739d0383 over prefix, blank, the declaration
with white space outside quotes shrunk to single blanks, and a line feed.
A path that does not exist must give an empty line.

usage: fingerprint_oracle.py TOOL FIXTURE_DIR
"""
import os
import subprocess
import sys

SEED = 0x14650FB0739D0383
PRIME = 0x100000001B3
MASK = (1 << 64) - 1
WHITESPACE = b" \t\n\v\f\r"


def fnv(state, data):
    for byte in data:
        state = ((state ^ byte) * PRIME) & MASK
    return state


def normalized(text):
    out = bytearray()
    quote = None
    escaped = False
    pending = False
    for byte in text:
        if quote is not None:
            out.append(byte)
            if escaped:
                escaped = False
            elif byte == 0x5C:
                escaped = True
            elif byte == quote:
                quote = None
            continue
        if byte in WHITESPACE:
            pending = len(out) > 0
            continue
        if pending:
            out.append(0x20)
            pending = False
        if byte in b"\"'`":
            quote = byte
        out.append(byte)
    return bytes(out)


def expected_hash(records_path):
    state = SEED
    with open(records_path, "rb") as records:
        for line in records.read().split(b"\n"):
            if not line:
                continue
            prefix, _, declaration = line.partition(b" ")
            declaration = declaration.replace(b"\\n", b"\n")
            state = fnv(state, prefix + b" " + normalized(declaration) + b"\n")
    return format(state, "x")


def main():
    tool, directory = sys.argv[1], sys.argv[2]
    fixtures = sorted(f for f in os.listdir(directory) if f.endswith(".zv"))
    paths = [os.path.join(directory, f) for f in fixtures]
    missing = os.path.join(directory, "does-not-exist.zv")
    output = subprocess.run([tool] + paths + [missing], check=True, capture_output=True).stdout
    lines = output.decode().split("\n")
    failures = 0
    for index, fixture in enumerate(fixtures):
        want = expected_hash(os.path.join(directory, fixture[:-3] + ".records"))
        got = lines[index]
        if got != want:
            print(f"{fixture}: fingerprint {got!r}, expected {want!r}")
            failures += 1
    if lines[len(fixtures)] != "":
        print(f"missing file: fingerprint {lines[len(fixtures)]!r}, expected ''")
        failures += 1
    if len(fixtures) < 3:
        print("too few fixtures found")
        failures += 1
    print(f"{len(fixtures)} fixtures, {failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
