#!/usr/bin/env python3
"""Writes MathOracle.inc: the results of the zolv.math.Math natives, from
Python's math module (the same C library), as double bits in hex. round is
C's round (halfway away from zero), written out here since Python's round
differs; fmod is math.fmod.

Run from this directory: python3 math_oracle.py > MathOracle.inc
(the test natives.math_oracle_current fails when the file differs).
"""
import math
import struct

ARGS = [0.5, -0.5, 2.0, -2.5, 2.5, 1e-300, 0.999, 3.25, 100.0, -7.75, 1.0, 0.0]
UNARY = ["sqrt", "cbrt", "sin", "cos", "tan", "asin", "acos", "atan", "sinh", "cosh", "tanh", "exp", "exp2",
         "expm1", "log", "log10", "log2", "log1p", "round", "floor", "ceil", "trunc"]
PAIRS = [(1.0, 2.0), (-3.0, 0.5), (2.0, 10.0), (7.5, -2.0), (0.0, -1.0), (1e200, 1e200)]


def bits(value):
    return struct.unpack("<Q", struct.pack("<d", value))[0]


def c_round(x):
    """C's round: the nearest integer, halfway cases away from zero."""
    return math.copysign(math.floor(abs(x) + 0.5), x) if abs(x) < 2**52 else x


FUNCS = {
    "cbrt": lambda x: math.cbrt(x), "exp2": lambda x: math.exp2(x), "round": c_round,
    "floor": lambda x: float(math.floor(x)), "ceil": lambda x: float(math.ceil(x)),
    "trunc": lambda x: float(math.trunc(x)),
}


def main():
    print("// Written by math_oracle.py; do not edit.")
    print("#ifdef ZOLV_MATH_UNARY_ROWS")
    for name in UNARY:
        for x in ARGS:
            f = FUNCS.get(name) or getattr(math, name)
            try:
                r = f(x)
            except (ValueError, OverflowError):
                continue
            if name in ("floor", "ceil", "trunc", "round") and r == 0.0:
                r = math.copysign(0.0, x)
            print('{"%s", 0x%016xULL, 0x%016xULL},' % (name, bits(x), bits(r)))
    print("#endif")
    print("#ifdef ZOLV_MATH_BINARY_ROWS")
    for name in ["atan2", "pow", "hypot", "fmod"]:
        for a, b in PAIRS:
            try:
                r = getattr(math, name)(a, b)
            except (ValueError, OverflowError):
                continue
            print('{"%s", 0x%016xULL, 0x%016xULL, 0x%016xULL},' % (name, bits(a), bits(b), bits(r)))
    print("#endif")


main()
