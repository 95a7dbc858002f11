#!/usr/bin/env python3
"""Reads parameter descriptors on standard input, one per line, in the
registry's format (decimal byte length, ':', name, decimal byte length, ':',
type, repeated, nothing between parameters), and prints each parameter as
"name|type" lines, an empty line after each descriptor, "ERROR" for one that
does not parse. The lines are hex-encoded UTF-8 so that names may hold any
byte."""
import sys


def parse(data):
    out = []
    i = 0
    while i < len(data):
        fields = []
        for _ in range(2):
            colon = data.index(b":", i)
            digits = data[i:colon]
            if not digits or not digits.isdigit():
                raise ValueError("length")
            n = int(digits)
            start = colon + 1
            if start + n > len(data):
                raise ValueError("short")
            fields.append(data[start:start + n])
            i = start + n
        out.append(fields)
    return out


for line in sys.stdin.read().split("\n"):
    if not line:
        continue
    try:
        for name, type_ in parse(bytes.fromhex(line)):
            print(name.decode("utf-8") + "|" + type_.decode("utf-8"))
    except ValueError:
        print("ERROR")
    print()
