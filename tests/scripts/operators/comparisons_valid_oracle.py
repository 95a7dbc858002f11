#!/usr/bin/env python3
"""Writes comparisons_valid.zv (with --script) or its expected output.

Every pair of the number types below is compared with the six comparison
operators over values that meet at 2, differ in sign, sit at the top of an
unsigned range or lie past a Double's 53 bits; Python compares an integer
with a float exactly and makes every comparison with NaN false except !=,
which is what the language defines. Then Char with Char and the equality of
a String with a String and with numbers (false, and != true).
"""
import sys

NAN = float("nan")
# (type, [(Zolv initialiser, Python value)])
TYPES = [
    ("Int", [("2", 2), ("-3", -3)]),
    ("Long", [("2", 2), ("-3000000000", -3000000000), ("9007199254740993", 9007199254740993)]),
    ("UInt", [("2", 2), ("4294967295", 4294967295)]),
    ("ULong", [("2", 2), ("4294967296", 4294967296)]),
    ("Byte", [("2", 2), ("255", 255)]),
    ("Float", [("2.0", 2.0), ("-0.5", -0.5)]),
    ("Double", [("2.0", 2.0), ("9007199254740992.0", 9007199254740992.0), ("notANumber", NAN)]),
]
OPS = [("==", lambda a, b: a == b), ("!=", lambda a, b: a != b), ("<", lambda a, b: a < b),
       ("<=", lambda a, b: a <= b), (">", lambda a, b: a > b), (">=", lambda a, b: a >= b)]
CHARS = ["a", "b", "a"]
# (Zolv expression over s = "ab" and e = "", expected)
TEXT = [
    ('s == "a" + "b"', True), ('s != "ab"', False), ('s == "ba"', False), ('e != s', True),
    ("s == 3", False), ("3 != s", True), ("e == 0.0", False), ("0.0 != e", True),
    ("s == i0", False), ("l0 == s", False), ("e == f0", False), ("d0 != e", True),
]


def name(t, k):
    return f"{t[0].lower()}{t[1].lower() if t == 'ULong' else ''}{k}"


def text(v):
    return "true" if v else "false"


def script():
    out = ["# Written by comparisons_valid_oracle.py --script; the expected output by",
           "# the same oracle without arguments.",
           "notANumber = 1.0e308 * 10.0 - 1.0e308 * 10.0"]
    for t, values in TYPES:
        for k, (init, _) in enumerate(values):
            out.append(f"{name(t, k)} as {t} = {init}")
    for lt, lvalues in TYPES:
        for rt, rvalues in TYPES:
            for i in range(len(lvalues)):
                for j in range(len(rvalues)):
                    a, b = name(lt, i), name(rt, j)
                    tests = ", ".join(f"{a} {op} {b}" for op, _ in OPS)
                    out.append(f'print("{a} {b}", {tests})')
    for i, c in enumerate(CHARS):
        out.append(f"c{i} = '{c}'")
    for i in range(len(CHARS)):
        for j in range(len(CHARS)):
            tests = ", ".join(f"c{i} {op} c{j}" for op, _ in OPS)
            out.append(f'print("c{i} c{j}", {tests})')
    out.append('s = "ab"')
    out.append('e = ""')
    for expr, _ in TEXT:
        out.append(f"print({expr})")
    return out


def expected():
    out = []
    for lt, lvalues in TYPES:
        for rt, rvalues in TYPES:
            for i, (_, a) in enumerate(lvalues):
                for j, (_, b) in enumerate(rvalues):
                    out.append(" ".join([f"{name(lt, i)} {name(rt, j)}"] + [text(f(a, b)) for _, f in OPS]))
    for i, a in enumerate(CHARS):
        for j, b in enumerate(CHARS):
            out.append(" ".join([f"c{i} c{j}"] + [text(f(ord(a), ord(b))) for _, f in OPS]))
    for _, v in TEXT:
        out.append(text(v))
    return out


if __name__ == "__main__":
    print("\n".join(script() if sys.argv[1:] == ["--script"] else expected()))
