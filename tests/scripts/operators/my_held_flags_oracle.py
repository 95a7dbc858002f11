#!/usr/bin/env python3
"""Writes my-held-flags.out: the bitwise operators of my-held-flags.zv on
each held flag, wrapped to the width of the flag's class (Int 32 bits,
Long 64) as the language defines it."""

FLAGS = [("read", 4, 32), ("all", 7, 32), ("wide", 5000000000, 64), ("top", 2147483647, 32)]

def wrap(value, bits):
    return (value + 2**(bits - 1)) % 2**bits - 2**(bits - 1)

for name, f, bits in FLAGS:
    w = lambda v: wrap(v, bits)
    print(f"{name}: {w(f & 6)} {w(f | 8)} {w(f ^ 5)} {w(f << 1)} {w(f >> 1)} {w(f & 3)} {w(f << 1)}")
    g = w(f << 2)
    g = w(g | 1)
    g = w(g & 1023)
    g = w(g ^ 2)
    g = w(g >> 1)
    print(f"{g} {w(f & 7)} {w(w(f << 3) & 255)}")
