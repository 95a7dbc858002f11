#!/usr/bin/env python3
"""Writes FoldingOracle.inc: what constant folding must make of literal
operator expressions and constant maths calls, computed by Python on its own
terms.

- Integer literals: the literal type by range and suffix (Int, Long, UInt,
  ULong), the promoted type of two, the operation at that width with
  ctypes' wrapping and Python's floor // and %; "/" is true division of the
  values read at their widths, printed '%.17g' with ".0" where the text
  would read as an integer.
- Floating literals: Python's float arithmetic; a Float result (both
  operands Float, or an integer and a Float) rounded through
  struct.pack('f') and written with an "f" suffix. "//" and results that are
  not finite stay unfolded (an empty text).
- Comparisons: exact comparison of the literal values (Fraction), NaN
  unordered.
- Maths calls: math's functions (the same C library as the compiler's),
  the double bits in hex; gcd as math.gcd wrapped at the arguments' width;
  fact as math.factorial(n) % 2**64 read as a signed 64-bit value.

Run from this directory: python3 folding_oracle.py > FoldingOracle.inc
(the test expressions.folding_oracle_current fails when the file differs).
"""
import ctypes
import math
import struct
from fractions import Fraction

WIDTHS = {"Int": (32, True), "Long": (64, True), "UInt": (32, False), "ULong": (64, False)}
SUFFIX = {"Int": "", "Long": "L", "UInt": "u", "ULong": "lu"}
ORDER = ["ULong", "Long", "UInt", "Int"]


def literal_type(text):
    t = text.lower()
    if t.endswith("ul") or t.endswith("lu"):
        return "ULong"
    if t.endswith("u"):
        return "UInt"
    if t.endswith("l"):
        return "Long"
    v = int(text)
    return "Int" if -2**31 <= v <= 2**31 - 1 else "Long"


def literal_int(text):
    return int(text.rstrip("uUlL"))


def wrap(value, type_name):
    bits, signed = WIDTHS[type_name]
    kind = {(32, True): ctypes.c_int32, (64, True): ctypes.c_int64,
            (32, False): ctypes.c_uint32, (64, False): ctypes.c_uint64}[(bits, signed)]
    return kind(value).value


def promote(a, b):
    for name in ORDER:
        if name in (a, b):
            return name
    return None


def fmt(value):
    text = "%.17g" % value
    if not any(c in text for c in ".eE"):
        text += ".0"
    return text


def compare(op, a, b):
    if isinstance(a, float) and math.isnan(a) or isinstance(b, float) and math.isnan(b):
        return "true" if op == "!=" else "false"
    fa, fb = Fraction(a), Fraction(b)
    return "true" if {"==": fa == fb, "!=": fa != fb, "<": fa < fb, "<=": fa <= fb,
                      ">": fa > fb, ">=": fa >= fb}[op] else "false"


def fold_ints(left, op, right):
    lt, rt = literal_type(left), literal_type(right)
    t = promote(lt, rt)
    a, b = wrap(literal_int(left), lt), wrap(literal_int(right), rt)
    if op in ("==", "!=", "<", "<=", ">", ">="):
        return compare(op, a, b)
    if op == "/":
        return fmt(a / b)
    bits, signed = WIDTHS[t]
    x, y = wrap(literal_int(left), t), wrap(literal_int(right), t)
    if op == "+":
        r = x + y
    elif op == "-":
        r = x - y
    elif op == "*":
        r = x * y
    elif op == "**":
        if y < 0:
            return ""
        r = pow(x, y, 2**bits)
    elif op == "//":
        if signed and x == -2**(bits - 1) and y == -1:
            return ""
        r = x // y
    elif op == "%":
        r = x % y
    return str(wrap(r, t)) + SUFFIX[t]


def is_float_literal(text):
    return text.endswith("f")


def float_value(text):
    return float(text.rstrip("f"))


def fold_floats(left, op, right):
    def value(text):
        if "." in text or "e" in text or text.endswith("f"):
            return float_value(text)
        return literal_int(text)
    a, b = value(left), value(right)
    if op in ("==", "!=", "<", "<=", ">", ">="):
        return compare(op, a, b)
    if op == "//":
        return ""
    a, b = float(a), float(b)
    try:
        r = {"+": lambda: a + b, "-": lambda: a - b, "*": lambda: a * b, "/": lambda: a / b,
             "%": lambda: math.fmod(a, b), "**": lambda: math.pow(a, b)}[op]()
    except OverflowError:
        return ""
    if not math.isfinite(r):
        return ""
    single = (is_float_literal(left) or is_float_literal(right)) and not (
        ("." in left and not is_float_literal(left)) or ("." in right and not is_float_literal(right)))
    if single:
        r = struct.unpack("f", struct.pack("f", r))[0]
        return fmt(r) + "f"
    return fmt(r)


INT_CASES = [
    ("7", "//", "2"), ("7", "%", "3"), ("-7", "//", "2"), ("-7", "%", "3"), ("7", "%", "-3"), ("-7", "//", "-2"),
    ("2147483647", "+", "1"), ("-2147483648", "-", "1"), ("65536", "*", "65536"), ("1", "+", "2L"),
    ("1u", "+", "1u"), ("0u", "-", "1u"), ("4294967295u", "+", "1u"), ("0lu", "-", "1lu"),
    ("9223372036854775807L", "+", "1L"), ("2", "**", "31"), ("2", "**", "62L"), ("3", "**", "0"), ("2", "**", "-1"),
    ("-2147483648", "//", "-1"), ("-2147483648L", "//", "-1"), ("7", "/", "2"), ("4", "/", "2"), ("1", "/", "3"),
    ("-1", "/", "4294967295u"), ("1", "<", "2"), ("2", ">=", "2"), ("-1", "<", "1u"), ("5", "==", "5L"),
    ("3", "!=", "3"), ("100", "//", "7"), ("-100", "%", "7"),
]

FLOAT_CASES = [
    ("1.5", "+", "1.5"), ("0.1", "+", "0.2"), ("5.5", "%", "2.0"), ("-5.5", "%", "2.0"), ("7.0", "//", "2.0"),
    ("1", "<", "2.5"), ("2.5", "<=", "2"), ("1e308", "*", "10.0"), ("2.0", "**", "0.5"), ("1.0", "/", "3.0"),
    ("0.1f", "+", "0.2f"), ("1.5f", "*", "3"), ("3.0", "==", "3"), ("1e-320", "*", "1e-10"), ("1.0f", "/", "3.0f"),
    ("16777216.0f", "+", "1.0f"), ("0.5", "-", "2"),
]


# The inverse hyperbolic functions as the library computes them at run time
# (a folded call must give the same bits): from log, log1p and sqrt.
def library_asinh(x):
    a = -x if x < 0.0 else (0.0 if x == 0.0 else x)
    if a < 3.725290298461914e-09:
        return x
    if a > 268435456.0:
        r = math.log(a) + 0.6931471805599453
    else:
        r = math.log1p(a + a * a / (1.0 + math.sqrt(1.0 + a * a)))
    return -r if x < 0.0 else r


def library_acosh(x):
    if x < 1.0:
        raise ValueError(x)
    if x > 268435456.0:
        return math.log(x) + 0.6931471805599453
    if x < 2.0:
        t = x - 1.0
        return math.log1p(t + math.sqrt(2.0 * t + t * t))
    return math.log(x + math.sqrt(x * x - 1.0))


def library_atanh(x):
    if not (-1.0 < x < 1.0):
        raise ValueError(x)
    return 0.5 * math.log1p(2.0 * x / (1.0 - x))


LIBRARY_FUNCTIONS = {"asinh": library_asinh, "acosh": library_acosh, "atanh": library_atanh}


def math_rows():
    rows = []
    unary = ["sqrt", "sin", "cos", "tan", "asin", "acos", "atan", "sinh", "cosh", "tanh", "asinh", "acosh", "atanh",
             "exp", "log"]
    arguments = ["0.5", "2", "16", "1e-300", "0.999", "3.25", "-0.75", "1"]
    for name in unary:
        for arg in arguments:
            x = float(arg)
            try:
                r = LIBRARY_FUNCTIONS.get(name, getattr(math, name))(x)
            except (ValueError, OverflowError):
                continue
            rows.append((name, arg, struct.unpack("<Q", struct.pack("<d", r))[0]))
    return rows


def main():
    print("// Written by folding_oracle.py; do not edit.")
    print("#ifdef ZOLV_OPERATOR_FOLD_ROWS")
    for left, op, right in INT_CASES:
        print('{"%s", "%s", "%s", "%s"},' % (left, op, right, fold_ints(left, op, right)))
    for left, op, right in FLOAT_CASES:
        print('{"%s", "%s", "%s", "%s"},' % (left, op, right, fold_floats(left, op, right)))
    print("#endif")
    print("#ifdef ZOLV_MATH_FOLD_ROWS")
    for name, arg, bits in math_rows():
        print('{"%s", "%s", 0x%016xULL},' % (name, arg, bits))
    print("#endif")
    print("#ifdef ZOLV_GCD_FACT_ROWS")
    for a, b in [(12, 18), (0, 0), (-12, 18), (7, 0), (2**31 - 1, 2**30), (1071, 462), (-2**31, 0), (0, -2**31),
                 (-2**31, -2**31), (-2**31, 2**30)]:
        # Int arguments: the gcd of the magnitudes wrapped at 32 bits
        v = math.gcd(a, b)
        print('{"gcd", "%d", "%d", %d},' % (a, b, v - 2**32 if v >= 2**31 else v))
    for a, b in [(-2**63, 0), (-2**63, 2**62)]:
        # Long arguments, wrapped at 64 bits
        v = math.gcd(a, b)
        print('{"gcd", "%dL", "%dL", %s},' % (a, b, "INT64_MIN" if v == 2**63 else "%dLL" % v))
    for n in [0, 1, 5, 20, 21, 25, 65, 66, 100]:
        v = math.factorial(n) % 2**64
        if v >= 2**63:
            v -= 2**64
        print('{"fact", "%d", "", %dLL},' % (n, v) if v != -2**63 else '{"fact", "%d", "", INT64_MIN},' % n)
    print("#endif")


main()
