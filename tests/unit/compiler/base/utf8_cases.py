#!/usr/bin/env python3
"""Writes Utf8Cases.txt: what python3's own codecs make of hard byte
sequences, code points and UTF-16 units, for Utf8Test.cpp to hold the
decoder and encoder of compiler/base/Utf8.h to.

  utf8_cases.py --write FILE   writes the table
  utf8_cases.py --check FILE   fails when FILE differs from what this python3 makes

A line per case, fields separated by blanks:
  decode BYTES REPLACED INVALID UTF16 KEPT CUTS
    BYTES     the input, hexadecimal ("-" for none)
    REPLACED  bytes.decode("utf-8", "replace") as UTF-8
    INVALID   the start of the first decoding error, "-" for valid text
    UTF16     UTF-16 code units of the replaced text
    KEPT      the length without a well-formed sequence that the end cuts
              short (found by trying continuation bytes after the end)
    CUTS      for each limit 0..len, the longest prefix within it after which
              the two halves decode to the same text as the whole
  encode CODEPOINT BYTES
    chr(c).encode("utf-8"); U+FFFD's bytes where it has none
  utf16 UNITS BYTES
    the UTF-16 units (4 hex digits each, "-" for none) decoded with
    "replace", as UTF-8
  escape BYTES ESCAPED
    bytes.decode("utf-8", "backslashreplace") as UTF-8, the hex digits of
    each escape in upper case (every decode input)
"""

import argparse
import itertools
import random
import re
import struct
import sys


def hexed(data):
    return data.hex() if data else "-"


def replaced(data):
    return data.decode("utf-8", "replace")


def invalid_start(data):
    try:
        data.decode("utf-8")
    except UnicodeDecodeError as error:
        return str(error.start)
    return "-"


def completes(tail):
    """Whether some continuation bytes after the tail make one well-formed
    character (trying the bytes at the edges of every range suffices)."""
    for count in range(1, 4 - len(tail) + 1):
        for extra in itertools.product([0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF], repeat=count):
            try:
                if len((tail + bytes(extra)).decode("utf-8")) == 1:
                    return True
            except UnicodeDecodeError:
                pass
    return False


def kept(data):
    # python's incremental decoder would do, but it also holds back ED A0..BF
    # (for its "surrogatepass" handler), which starts no well-formed sequence.
    for back in range(1, min(3, len(data)) + 1):
        if completes(data[-back:]):
            return len(data) - back
    return len(data)


def cuts(data):
    whole = replaced(data)
    boundaries = [i for i in range(len(data) + 1) if replaced(data[:i]) + replaced(data[i:]) == whole]
    return ",".join(str(max(b for b in boundaries if b <= limit)) for limit in range(len(data) + 1))


def decode_line(data):
    text = replaced(data)
    units = len(text.encode("utf-16-le")) // 2
    return " ".join(["decode", hexed(data), hexed(text.encode("utf-8")), invalid_start(data), str(units),
                     str(kept(data)), cuts(data)])


def encode_line(code):
    try:
        data = chr(code).encode("utf-8")
    except (ValueError, OverflowError, UnicodeEncodeError):
        data = "\ufffd".encode("utf-8")
    return "encode %x %s" % (code, hexed(data))


def utf16_line(units):
    data = struct.pack("<%dH" % len(units), *units)
    text = data.decode("utf-16-le", "replace")
    return "utf16 %s %s" % (",".join("%04x" % u for u in units) or "-", hexed(text.encode("utf-8")))


def escape_line(data):
    text = re.sub(r"\\x([0-9a-f]{2})", lambda m: "\\x" + m.group(1).upper(),
                  data.decode("utf-8", "backslashreplace"))
    return "escape %s %s" % (hexed(data), hexed(text.encode("utf-8")))


# The hard cases by hand: every boundary of the well-formed table, overlong
# forms, surrogates, values above U+10FFFF, cuts and stray bytes.
HAND_BYTES = [
    "", "00", "41", "7f", "80", "bf", "c0", "c1", "c2", "df", "f5", "f8", "fc", "fe", "ff",
    "c0 80", "c0 af", "c1 bf", "c2 80", "c2 7f", "c2 c0", "df bf", "c3 a9", "c3 41",
    "e0 80 80", "e0 9f bf", "e0 a0 80", "e0 a0", "e0 a0 41", "e0 80 41", "e1 80 80", "ec bf bf",
    "ed 80 80", "ed 9f bf", "ed a0 80", "ed af bf", "ed b0 80", "ed bf bf", "ed a0 80 ed b0 80",
    "ee 80 80", "ef bf bd", "ef bf bf", "ef bf", "e2 82", "e2 82 ac", "e2 82 41", "e2 41 ac",
    "f0 80 80 80", "f0 8f bf bf", "f0 90 80 80", "f0 9f 98 80", "f0 9f 98", "f0 9f", "f0 9f 41",
    "f1 80 80 80", "f3 bf bf bf", "f4 80 80 80", "f4 8f bf bf", "f4 90 80 80", "f5 80 80 80",
    "f7 bf bf bf", "f8 88 80 80 80", "fc 84 80 80 80 80", "80 80 80 80", "c3 a9 80", "41 c3",
    "41 e2 82", "41 f0 9f 98", "f0 9f 98 80 f0 9f", "e2 82 e2 82 ac", "c3 c3 a9", "ed 9f", "f4 8f",
    "f4 90", "e0 9f", "61 ff 62", "61 80 62", "c2 a0 e2 80 a8 f0 90 8d 88",
]

# Random sequences over bytes that sit at the edges of the table.
ALPHABET = [0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xC3, 0xDF, 0xE0,
            0xE1, 0xE2, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xF8, 0xFF]

CODE_POINTS = [0x0, 0x41, 0x7F, 0x80, 0xE9, 0x7FF, 0x800, 0xFFF, 0x20AC, 0xD7FF, 0xD800, 0xDBFF, 0xDC00,
               0xDFFF, 0xE000, 0xFFFD, 0xFFFE, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF, 0x110000, 0x1FFFFF,
               0x200000, 0x7FFFFFFF, 0xFFFFFFFF]

UTF16_UNITS = [
    [], [0x41], [0xE9], [0x20AC], [0xD83D, 0xDE00], [0xD83D], [0xDE00], [0xD83D, 0x41], [0x41, 0xDC00],
    [0xDE00, 0xD83D], [0xD83D, 0xD83D, 0xDE00], [0xDBFF, 0xDFFF], [0xD800, 0xDC00], [0xFFFF], [0xFFFD],
    [0x0]
]


def lines():
    inputs = [bytes.fromhex(case) for case in HAND_BYTES]
    generator = random.Random(20261229)
    for _ in range(600):
        length = generator.randint(1, 7)
        inputs.append(bytes(generator.choice(ALPHABET) for _ in range(length)))
    out = [decode_line(data) for data in inputs]
    out += [encode_line(code) for code in CODE_POINTS]
    out += [utf16_line(units) for units in UTF16_UNITS]
    out += [escape_line(data) for data in inputs]
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser()
    group = parser.add_mutually_exclusive_group(required=True)
    group.add_argument("--write")
    group.add_argument("--check")
    arguments = parser.parse_args()
    text = lines()
    if arguments.write:
        with open(arguments.write, "w", encoding="ascii") as file:
            file.write(text)
        return 0
    with open(arguments.check, encoding="ascii") as file:
        if file.read() != text:
            print("%s differs from what python3 %s makes; run %s --write %s" %
                  (arguments.check, sys.version.split()[0], sys.argv[0], arguments.check))
            return 1
    print("%d cases agree with python3 %s" % (text.count("\n"), sys.version.split()[0]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
