#!/usr/bin/env python3
"""Writes ExpressionOracle.inc: values of literal texts and constant
operations, computed by Python on its own terms.

- Escapes: Python's own string-literal reading (ast.literal_eval) of the
  escapes both languages share; surrogate pairs joined by Python's UTF-16
  codec; the result in UTF-8 as hex.
- Dedent: textwrap.dedent of triple-quoted bodies whose first line is
  empty (both rules agree there), without the empty last line.
- Double constants: '%.17e' of the value, the hexadecimal words of NaN and
  the infinities as LLVM writes them.
- Floating literal values: float() of the text without '_' and suffix.
- Integer folding: ctypes' fixed-width integers wrap the result of +, -, *,
  ** and of floor division and remainder (Python's // and %).

Run from this directory: python3 expression_oracle.py > ExpressionOracle.inc
(the test expression_oracle_current fails when the file differs).
"""
import ast
import ctypes
import math
import random
import textwrap

random.seed(29)


def c_string(data: bytes) -> str:
    """A C++ string literal of the bytes (hex escapes for everything but letters and digits)."""
    out = []
    for byte in data:
        ch = chr(byte)
        if ch.isalnum() and byte < 128:
            out.append(ch)
        else:
            out.append("\\x%02x\"\"" % byte)
    return '"' + "".join(out) + '"'


# ---- Escapes -----------------------------------------------------------------------------------------

PIECES = ["a", "Zolv", " ", "\\n", "\\t", "\\r", "\\\\", '\\"', "\\'", "\\x41", "\\xe9", "\\xFF", "\\u00e9",
          "\\u20AC", "\\U0001F600", "\\uD83D\\uDE00", "\\U00010348", "é", "€", "\\x7f", "\\u0041b"]


def python_value(body: str) -> bytes:
    value = ast.literal_eval('"' + body + '"')
    # Join surrogate pairs the way a UTF-16 reader does.
    value = value.encode("utf-16", "surrogatepass").decode("utf-16")
    return value.encode("utf-8")


def escape_rows():
    rows = []
    bodies = list(PIECES)
    for _ in range(60):
        bodies.append("".join(random.choice(PIECES) for _ in range(random.randint(2, 6))))
    for body in bodies:
        rows.append((body, python_value(body)))
    return rows


# ---- Dedent -----------------------------------------------------------------------------------------

def dedent_rows():
    bodies = [
        "\n    a\n    b\n    ",
        "\n    a\n      b\n    c\n",
        "\n\tx\n\ty\n",
        "\n        deep\n            deeper\n        back\n        ",
        "\n  one\n\n  three\n  ",
        "\n    only\n",
        "\nflat\n",
    ]
    rows = []
    for body in bodies:
        expected = textwrap.dedent(body)
        if expected.endswith("\n"):
            expected = expected[:-1]
        rows.append((body, expected.encode("utf-8")))
    return rows


# ---- Double constants and floating literals -------------------------------------------------------------

def double_text(value: float) -> str:
    if math.isnan(value):
        return "0x7FF8000000000000"
    if math.isinf(value):
        return "0x7FF0000000000000" if value > 0 else "0xFFF0000000000000"
    return "%.17e" % value


def double_rows():
    values = [0.0, -0.0, 1.5, 0.1, 1e300, -2.5e-300, 5e-324, 1.7976931348623157e308, 2.0 ** 63, -(2.0 ** 63),
              math.pi, math.e, 1 / 3, 123456789.125, float("inf"), float("-inf"), float("nan")]
    for _ in range(30):
        values.append(random.uniform(-1e6, 1e6))
        values.append(math.ldexp(random.random(), random.randint(-1000, 1000)))
    return [(v.hex() if math.isfinite(v) else repr(v), double_text(v)) for v in values]


def floating_literal_rows():
    texts = ["1.5", "0.1", "1_000.5", "1e3", "2.5E-3", "123_456.789_012", "1.5f", "3F", "0.000_001", "1e-7",
             "6.02214076e23", "inf", "nan", "inff", "nanf", "1e308", "1.0"]
    rows = []
    for text in texts:
        plain = {"inff": "inf", "nanf": "nan"}.get(text, text)
        if plain[-1] in "fF" and plain not in ("inf",):
            plain = plain[:-1]
        rows.append((text, double_text(float(plain.replace("_", "")))))
    return rows


# ---- Integer folding ------------------------------------------------------------------------------------

CTYPES = {"Byte": ctypes.c_uint8, "SByte": ctypes.c_int8, "Short": ctypes.c_int16, "UShort": ctypes.c_uint16,
          "Int": ctypes.c_int32, "UInt": ctypes.c_uint32, "Long": ctypes.c_int64, "ULong": ctypes.c_uint64}


def edges(name):
    bits = ctypes.sizeof(CTYPES[name]) * 8
    signed = CTYPES[name](-1).value < 0
    if signed:
        return [0, 1, -1, 2, -7, 7, -(1 << (bits - 1)), (1 << (bits - 1)) - 1]
    return [0, 1, 2, 7, (1 << bits) - 1, 1 << (bits - 1)]


def fold(op, a, b, name):
    """The folded value, or None when the fold declines."""
    wrapped = CTYPES[name]
    a = wrapped(a).value
    b = wrapped(b).value
    signed = wrapped(-1).value < 0
    bits = ctypes.sizeof(wrapped) * 8
    if op == "+":
        return wrapped(a + b).value
    if op == "-":
        return wrapped(a - b).value
    if op == "*":
        return wrapped(a * b).value
    if op == "**":
        # The exponent is read as a signed 64-bit number (a ULong of 2^63
        # and more is negative there): no fold.
        if ctypes.c_int64(b).value < 0:
            return None
        return wrapped(pow(a, b, 1 << bits)).value
    if b == 0:
        return None
    if signed and a == -(1 << (bits - 1)) and b == -1:
        return None
    return wrapped(a // b if op == "//" else a % b).value


def fold_rows():
    rows = []
    for name in CTYPES:
        values = edges(name)
        for op in ("+", "-", "*", "//", "%", "**"):
            for a in values:
                for b in values:
                    result = fold(op, a, b, name)
                    # The routine takes the operands as 64-bit patterns.
                    rows.append((op, a & (2 ** 64 - 1), b & (2 ** 64 - 1), name,
                                 "" if result is None else str(result), result is not None))
    return rows


def main():
    print("// Generated by expression_oracle.py; do not edit.")
    print("#ifdef ZOLV_ESCAPE_ROWS")
    for body, value in escape_rows():
        print("{%s, %s}," % (c_string(body.encode("utf-8")), c_string(value)))
    print("#endif")
    print("#ifdef ZOLV_DEDENT_ROWS")
    for body, value in dedent_rows():
        print("{%s, %s}," % (c_string(body.encode("utf-8")), c_string(value)))
    print("#endif")
    print("#ifdef ZOLV_DOUBLE_ROWS")
    for hex_text, text in double_rows():
        print('{"%s", "%s"},' % (hex_text, text))
    print("#endif")
    print("#ifdef ZOLV_FLOATING_LITERAL_ROWS")
    for literal, text in floating_literal_rows():
        print('{"%s", "%s"},' % (literal, text))
    print("#endif")
    print("#ifdef ZOLV_FOLD_ROWS")
    for op, a, b, name, text, folds in fold_rows():
        print('{"%s", %dULL, %dULL, "%s", "%s", %s},' % (op, a, b, name, text, "true" if folds else "false"))
    print("#endif")


if __name__ == "__main__":
    main()
