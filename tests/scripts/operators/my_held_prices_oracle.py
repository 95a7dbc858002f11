#!/usr/bin/env python3
"""Writes my-held-prices.out: the arithmetic of my-held-prices.zv on each
held price, as the language defines it. A floating value computes in
Double (floor division rounds down, the remainder keeps the dividend's
sign, as C's fmod), an integer in Long (wrapping at 64 bits, floor division
and remainder rounding down); a Double prints with 6 significant digits and
keeps its ".0"."""
import math

PRICES = [7.5, -7.5, 2.5, 7, -7, 5000000000, 2147483647]

def show(value):
    if isinstance(value, int):
        value = (value + 2**63) % 2**64 - 2**63
    if isinstance(value, float):
        text = "%.6g" % value
        return text if any(c in text for c in ".en") else text + ".0"
    return str(value)

def mod(x, y):
    return math.fmod(x, y) if isinstance(x, float) or isinstance(y, float) else x % y

for p in PRICES:
    c = p // 2
    d = c * 3 - p
    print(" ".join(show(v) for v in [p * 2, p - 1, 3 + p, p // 2, p // -2, mod(p, 3), p ** 2]))
    print(" ".join(show(v) for v in [c, d, p * 2, p // 2]))
