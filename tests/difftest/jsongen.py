#!/usr/bin/env python3
"""Random JSON documents read and written by Zolv scripts against a python model.

Each case is one JSON text, valid or broken on purpose. The script parses it
with JSON.parse, walks the value (the class of every number, strings with
their length, map keys in order), and writes it back compact, one-line spaced
and indented, then parses the compact text again. The expected lines come
from a model of Zolv's reader and writer written here in python; every text
the model accepts is also read by python's json module and must give the same
values, so the model cannot drift from JSON where the two agree.

Every script also writes objects of its own classes (fields of every
number class at the ends of their ranges, texts, characters, lists and
sorted maps of objects, nested objects and null, a generic box, private
and static members left out) compact and indented, reads that text back,
and writes a chain of linked objects around the writer's depth limit.

Rules where Zolv differs from python's json, kept by the model:
  - objects are sorted maps: members in byte order of their UTF-8 names; a
    repeated name is refused;
  - whole numbers are Int within 32 bits, Long within 64, ULong up to 2^64-1,
    refused beyond; numbers with a fraction or exponent are Double, refused
    when they overflow or underflow to zero from non-zero digits;
  - whitespace includes vertical tab and form feed; \\u0000 is refused;
  - Doubles are written in their shortest round-trip digits, fixed or with
    an exponent whichever is shorter, with ".0" when they read as whole;
  - an object's members are written in declaration order; a chain of
    objects whose last null member lies deeper than 512 is refused.

Usage: jsongen.py --zolvw BIN [--seed N] [--cases N] [--per-script N]
                  [--mode jit|cache|exe|all|mixed]
"""

import json
import math
import random
import sys

from scriptrunner import run_scripts, zolv_literal

INT32 = (-2**31, 2**31 - 1)
INT64 = (-2**63, 2**63 - 1)
UINT64_MAX = 2**64 - 1
DEPTH_LIMIT = 512
sys.setrecursionlimit(20000)
WHITESPACE = " \t\n\v\f\r"


class ParseError(Exception):
    pass


# ---------------------------------------------------------------- the model

class Num:
    """A number as the reader keeps it: its class and value."""

    def __init__(self, kind, value):
        self.kind = kind  # "int", "long", "ulong" or "double"
        self.value = value


class Model:
    """Zolv's reader over the UTF-8 bytes of a text."""

    def __init__(self, text):
        self.b = text.encode("utf-8")
        self.i = 0

    def peek(self, k=0):
        j = self.i + k
        return self.b[j] if j < len(self.b) else 0

    def skip_ws(self):
        while self.peek() in b" \t\n\v\f\r" and self.peek() != 0:
            self.i += 1

    def fail(self, message):
        raise ParseError(message)

    def document(self):
        v = self.value(0)
        self.skip_ws()
        if self.i < len(self.b):
            self.fail("Unexpected trailing data")
        return v

    def value(self, depth):
        if depth > DEPTH_LIMIT:
            self.fail("JSON nesting depth exceeds 512")
        self.skip_ws()
        c = self.peek()
        if c == ord("{"):
            return self.obj(depth)
        if c == ord("["):
            return self.arr(depth)
        if c == ord('"'):
            return self.string()
        for word, val in ((b"true", True), (b"false", False), (b"null", None)):
            if c == word[0]:
                if self.b[self.i:self.i + len(word)] == word:
                    self.i += len(word)
                    return val
                self.fail("Invalid token")
        if c == ord("-") or ord("0") <= c <= ord("9"):
            return self.number()
        self.fail("Unexpected token")

    def arr(self, depth):
        self.i += 1
        out = []
        self.skip_ws()
        if self.peek() == ord("]"):
            self.i += 1
            return out
        while True:
            out.append(self.value(depth + 1))
            self.skip_ws()
            if self.i >= len(self.b):
                self.fail("Expected ',' or ']'")
            c = self.peek()
            self.i += 1
            if c == ord("]"):
                return out
            if c != ord(","):
                self.fail("Expected ',' or ']'")
            self.skip_ws()

    def obj(self, depth):
        self.i += 1
        out = {}
        self.skip_ws()
        if self.peek() == ord("}"):
            self.i += 1
            return out
        while True:
            self.skip_ws()
            name = self.string()
            if name in out:
                self.fail("Duplicate JSON object property '" + name + "'")
            self.skip_ws()
            if self.peek() != ord(":") or self.i >= len(self.b):
                self.fail("Expected ':'")
            self.i += 1
            self.skip_ws()
            out[name] = self.value(depth + 1)
            self.skip_ws()
            c = self.peek()
            self.i += 1
            if c == ord("}"):
                return out
            if c != ord(","):
                self.fail("Expected ',' or '}'")
            self.skip_ws()

    def hex4(self):
        digits = self.b[self.i:self.i + 4]
        if len(digits) < 4 or any(chr(d) not in "0123456789abcdefABCDEF" for d in digits):
            self.fail("Invalid unicode escape")
        self.i += 4
        return int(digits, 16)

    def string(self):
        if self.peek() != ord('"'):
            self.fail("Expected string")
        self.i += 1
        out = bytearray()
        simple = {ord('"'): b'"', ord("/"): b"/", ord("\\"): b"\\", ord("b"): b"\b",
                  ord("f"): b"\f", ord("n"): b"\n", ord("r"): b"\r", ord("t"): b"\t"}
        while True:
            c = self.peek()
            self.i += 1
            if c == 0:
                self.fail("Unterminated string")
            if c == ord('"'):
                return out.decode("utf-8")
            if c == ord("\\"):
                e = self.peek()
                self.i += 1
                if e in simple:
                    out += simple[e]
                elif e == ord("u"):
                    code = self.hex4()
                    if 0xD800 <= code <= 0xDBFF:
                        if self.peek() != ord("\\") or self.peek(1) != ord("u"):
                            self.fail("Missing low unicode surrogate")
                        self.i += 2
                        low = self.hex4()
                        if not 0xDC00 <= low <= 0xDFFF:
                            self.fail("Invalid low unicode surrogate")
                        code = (code - 0xD800) * 0x400 + (low - 0xDC00) + 0x10000
                    elif 0xDC00 <= code <= 0xDFFF:
                        self.fail("Invalid unicode surrogate")
                    if code == 0:
                        self.fail("U+0000 is not allowed in JSON strings")
                    out += chr(code).encode("utf-8")
                else:
                    self.fail("Invalid escape sequence")
                continue
            if c < 0x20:
                self.fail("Invalid control character in string")
            out.append(c)

    def digits(self):
        while ord("0") <= self.peek() <= ord("9"):
            self.i += 1

    def number(self):
        start = self.i
        if self.peek() == ord("-"):
            self.i += 1
        if not ord("0") <= self.peek() <= ord("9"):
            self.fail("Invalid number")
        if self.peek() == ord("0"):
            self.i += 1
            if ord("0") <= self.peek() <= ord("9"):
                self.fail("Leading zeros are not allowed")
        else:
            self.digits()
        floating = False
        if self.peek() == ord("."):
            floating = True
            self.i += 1
            if not ord("0") <= self.peek() <= ord("9"):
                self.fail("Expected digit after decimal point")
            self.digits()
        if self.peek() in (ord("e"), ord("E")):
            floating = True
            self.i += 1
            if self.peek() in (ord("+"), ord("-")):
                self.i += 1
            if not ord("0") <= self.peek() <= ord("9"):
                self.fail("Expected digit after exponent")
            self.digits()
        text = self.b[start:self.i].decode()
        if floating:
            value = float(text)
            mantissa = text.lstrip("-").split("e")[0].split("E")[0]
            if math.isinf(value) or (value == 0 and mantissa.strip("0.") != ""):
                self.fail("Invalid number")
            return Num("double", value)
        value = int(text)
        if INT32[0] <= value <= INT32[1]:
            return Num("int", value)
        if INT64[0] <= value <= INT64[1]:
            return Num("long", value)
        if 0 <= value <= UINT64_MAX:
            return Num("ulong", value)
        self.fail("Invalid number")


def model_parse(text):
    """The parsed value, or the ParseError's message as a str inside a tuple."""
    if "\0" in text:
        raise ValueError("texts hold no NUL")
    try:
        return Model(text).document(), None
    except ParseError as e:
        return None, str(e)


def double_text(x, shortest=None):
    """Shortest round-trip digits, fixed or exponent form whichever is shorter.

    A whole number in fixed form is written with all the digits of its exact
    value (20295999759945510912, not the shortest 2029599975994551 and zeros)."""
    if x == 0:
        body = "-0" if math.copysign(1, x) < 0 else "0"
    else:
        sign = "-" if x < 0 else ""
        r = shortest.lstrip("-") if shortest else repr(abs(x))
        mant, _, exp = r.partition("e")
        exp = int(exp) if exp else 0
        ip, _, fp = mant.partition(".")
        if fp == "0":
            fp = ""
        digits = (ip + fp).lstrip("0")
        point = len(ip) + exp - (len(ip + fp) - len((ip + fp).lstrip("0")))
        digits = digits.rstrip("0")
        n = len(digits)
        sci = digits[0] + ("." + digits[1:] if n > 1 else "")
        e = point - 1
        sci += "e" + ("-" if e < 0 else "+") + "%02d" % abs(e)
        if point <= 0:
            fixed = "0." + "0" * (-point) + digits
        elif point >= n:
            fixed = str(int(abs(x)))  # whole: every digit of the exact value
        else:
            fixed = digits[:point] + "." + digits[point:]
        body = sign + (fixed if len(fixed) <= len(sci) else sci)
    if not any(ch in body for ch in ".eE"):
        body += ".0"
    return body


def escape_text(s):
    out = ['"']
    for ch in s:
        o = ord(ch)
        if ch == '"':
            out.append('\\"')
        elif ch == "\\":
            out.append("\\\\")
        elif ch in "\b\t\n\f\r":
            out.append({"\b": "\\b", "\t": "\\t", "\n": "\\n", "\f": "\\f", "\r": "\\r"}[ch])
        elif o < 0x20:
            out.append("\\u%04X" % o)
        else:
            out.append(ch)
    out.append('"')
    return "".join(out)


def sorted_items(m):
    return sorted(m.items(), key=lambda kv: kv[0].encode("utf-8"))


def model_write(v, spaced, width, depth=0):
    """The writer's text: a dict as a parsed object (sorted), Members in their own order."""
    if v is None:
        return "null"
    if v is True:
        return "true"
    if v is False:
        return "false"
    if isinstance(v, Num):
        if v.kind == "raw":
            return v.value
        return double_text(v.value) if v.kind == "double" else str(v.value)
    if isinstance(v, str):
        return escape_text(v)
    if isinstance(v, (dict, Members)):
        colon = ": " if spaced else ":"
        items = [escape_text(k) + colon + model_write(x, spaced, width, depth + 1)
                 for k, x in (v if isinstance(v, Members) else sorted_items(v))]
        opener, closer = "{", "}"
    else:
        items = [model_write(x, spaced, width, depth + 1) for x in v]
        opener, closer = "[", "]"
    if not items:
        return opener + closer
    if width > 0:
        pad = "\n" + " " * (width * (depth + 1))
        return opener + pad + ("," + pad).join(items) + "\n" + " " * (width * depth) + closer
    return opener + (", " if spaced else ",").join(items) + closer


def model_walk(v):
    """What the script's walk() prints for a parsed value."""
    if v is None:
        return "null"
    if v is True or v is False:
        return "bool:" + ("true" if v else "false")
    if isinstance(v, Num):
        if v.kind == "double":
            return "D" + double_text(v.value)
        return v.kind + ":" + str(v.value)
    if isinstance(v, str):
        return "S" + escape_text(v) + "#" + str(len(v))
    if isinstance(v, list):
        return "[" + "".join(model_walk(x) + ";" for x in v) + "]"
    return "{" + "".join(escape_text(k) + "=" + model_walk(x) + ";" for k, x in sorted_items(v)) + "}"


def same_as_json(v, j):
    """The model's value equals what python's json module read."""
    if isinstance(v, Num):
        if v.kind == "double":
            return isinstance(j, float) and (j == v.value) and math.copysign(1, j) == math.copysign(1, v.value)
        return isinstance(j, int) and not isinstance(j, bool) and j == v.value
    if isinstance(v, list):
        return isinstance(j, list) and len(j) == len(v) and all(same_as_json(a, b) for a, b in zip(v, j))
    if isinstance(v, dict):
        return isinstance(j, dict) and j.keys() == v.keys() and all(same_as_json(v[k], j[k]) for k in v)
    return v == j and type(v) is type(j)


def check_against_json(text, v):
    """A text the model accepts is JSON (bar vertical tab and form feed) with the same values."""
    if "\v" in text or "\f" in text:
        return
    j = json.loads(text)
    if not same_as_json(v, j):
        raise AssertionError("model and json differ on " + repr(text))


# ------------------------------------------------------------ the generator

EDGE_INTS = [0, 1, -1, 2**31 - 1, 2**31, -2**31, -2**31 - 1, 2**53, 2**53 + 1, -2**53,
             2**63 - 1, 2**63, -2**63, -2**63 - 1, 2**64 - 1, 2**64, 10**19, -10**19]
EDGE_FLOATS = ["0.0", "-0.0", "-0", "1e2", "1E+2", "1e-2", "2.5", "0.1", "1e308", "1.7976931348623157e308",
               "1e309", "5e-324", "2e-324", "1e-400", "0e999", "123456789.123", "1e16", "1e15",
               "100000.0", "1234567.0", "0.000001", "1e-7", "3.141592653589793238462643383279",
               "9007199254740993.0", "-1.5e-10", "4.35", "0.30000000000000004", "1e21", "1e22"]
TEXT_CHARS = ["a", "b", "z", "A", "0", " ", "/", "\\", '"', "\t", "\n", "\x01", "\x1f", "\x7f",
              "é", "ß", "€", "😀", "中", "\u2028", "\ufeff", "'", "$", "{", "}"]


class Gen:
    def __init__(self, rng):
        self.r = rng

    def ws(self):
        r = self.r.random()
        if r < 0.55:
            return ""
        if r < 0.85:
            return " "
        return "".join(self.r.choice(WHITESPACE) for _ in range(self.r.randint(1, 3)))

    def text(self):
        return "".join(self.r.choice(TEXT_CHARS) for _ in range(self.r.randint(0, 6)))

    def string_lit(self, s):
        """JSON text for s, each character written plainly or escaped at random."""
        out = ['"']
        for ch in s:
            o = ord(ch)
            must = ch in '"\\' or o < 0x20
            if must or self.r.random() < 0.3:
                if ch in simple_escapes and self.r.random() < 0.6:
                    out.append(simple_escapes[ch])
                elif o > 0xFFFF:
                    hi, lo = 0xD800 + ((o - 0x10000) >> 10), 0xDC00 + ((o - 0x10000) & 0x3FF)
                    out.append(self.hexesc(hi) + self.hexesc(lo))
                else:
                    out.append(self.hexesc(o))
            else:
                out.append(ch)
        out.append('"')
        return "".join(out)

    def hexesc(self, o):
        h = "%04x" % o
        return "\\u" + "".join(c.upper() if self.r.random() < 0.5 else c for c in h)

    def number(self):
        r = self.r.random()
        if r < 0.4:
            return str(self.r.choice(EDGE_INTS) + self.r.choice([0, 0, 0, 1, -1]))
        if r < 0.55:
            return str(self.r.randint(-1000, 1000))
        if r < 0.8:
            return self.r.choice(EDGE_FLOATS)
        mant = str(self.r.randint(0, 10**self.r.randint(1, 20)))
        text = ("-" if self.r.random() < 0.3 else "") + mant
        if self.r.random() < 0.6:
            text += "." + str(self.r.randint(0, 10**self.r.randint(1, 12)))
        if self.r.random() < 0.5:
            text += self.r.choice("eE") + self.r.choice(["", "+", "-"]) + str(self.r.randint(0, 330))
        return text

    def value(self, depth):
        r = self.r.random()
        if depth < 4 and (r < 0.35 or (depth == 0 and r < 0.85)):
            if self.r.random() < 0.5:
                items = [self.value(depth + 1) for _ in range(self.r.randint(0, 4))]
                return "[" + self.ws() + ("," .join(self.ws() + x + self.ws() for x in items)) + self.ws() + "]"
            names = [self.text() for _ in range(self.r.randint(0, 4))]
            if names and self.r.random() < 0.1:
                names.append(self.r.choice(names))  # a repeated name
            members = [self.ws() + self.string_lit(n) + self.ws() + ":" + self.ws() + self.value(depth + 1) + self.ws()
                       for n in names]
            return "{" + self.ws() + ",".join(members) + "}"
        if r < 0.6:
            return self.number()
        if r < 0.85:
            return self.string_lit(self.text())
        return self.r.choice(["true", "false", "null"])

    def document(self):
        text = self.ws() + self.value(0) + self.ws()
        if self.r.random() < 0.35:
            text = self.break_text(text)
        r = self.r
        if r.random() < 0.02:
            n = r.choice([511, 512, 513, 514])
            text = "[" * n + "]" * n if r.random() < 0.5 else '{"a":' * n + "0" + "}" * n
        return text.replace("\0", "")

    def break_text(self, text):
        """A copy of the text with one fault put in at random."""
        r = self.r
        k = r.randint(0, len(text))
        faults = [
            lambda: text[:k],                                       # cut short
            lambda: text[:k] + r.choice(",:]}[{\"") + text[k:],      # a stray token
            lambda: text + r.choice([",", " x", "]", "1", " {}"]),  # trailing data
            lambda: text.replace("]", ",]", 1),                      # trailing comma
            lambda: text.replace("}", ",}", 1),
            lambda: text[:k] + r.choice(["01", "-", "-x", "1.", "1.e5", "1e", "1e+", ".5", "+1", "00"]) + text[k:],
            lambda: text[:k] + '"' + r.choice(["\\ud83d", "\\ude00", "\\ud83dx", "\\ud83d\\u0041", "\\u12", "\\u12G4",
                                               "\\x41", "\\U0001F600", "\\u0000", "\x01", "\t", "\\'", "\\ud800\\udbff",
                                               "abc"]) + '"' + text[k:],
            lambda: text[:k] + r.choice(["tru", "nul", "fals", "True", "NaN", "Infinity", "-Infinity", "truex",
                                         "nulll"]) + text[k:],
            lambda: text.replace('"', "'", 1),
            lambda: text[:k] + r.choice(["\ufeff", "\u00a0", "\u2028", "\x7f", "\v", "\f"]) + text[k:],
        ]
        return r.choice(faults)()


simple_escapes = {'"': '\\"', "\\": "\\\\", "/": "\\/", "\b": "\\b", "\f": "\\f",
                  "\n": "\\n", "\r": "\\r", "\t": "\\t"}


# ------------------------------------------------------------- the scripts

SCRIPT_HEAD = '''import zolv.io.json
import zolv.collections

def walk(v as Object) as String:
    if v == null:
        return "null"
    if v is Boolean:
        return "bool:" + String(v)
    if v is Int:
        return "int:" + String(v)
    if v is Long:
        return "long:" + String(v)
    if v is ULong:
        return "ulong:" + String(v)
    if v is Double:
        return "D" + JSON.stringify(v)
    if v is String:
        s = v as String
        return "S" + JSON.stringify(s) + "#" + String(s.size)
    if v is ArrayList:
        l = v as ArrayList<Object>
        parts = "["
        for x in l:
            parts = parts + walk(x) + ";"
        return parts + "]"
    if v is SortedMap:
        m = v as SortedMap<String, Object>
        parts = "{"
        for key in m.keys():
            parts = parts + JSON.stringify(key) + "=" + walk(m[key]) + ";"
        return parts + "}"
    return "other"

class Link:
    v as Int = 1
    next as Link = null

def chain(label as String, n as Int, indent as Long):
    head = Link()
    cur = head
    for i in Generator<Int>(1, n, 1):
        link = Link()
        link.v = i + 1
        cur.next = link
        cur = link
    try:
        if indent < 0:
            print(label + " L " + JSON.stringify(head))
        else:
            print(label + " L " + JSON.stringify(head, indent))
    catch e as JSONWriteException:
        print(label + " L " + e.message)

def show(label as String, text as String, indent as Long):
    try:
        v = JSON.parse(text)
        print(label + " W " + walk(v))
        compact = JSON.stringify(v)
        print(label + " C " + compact)
        print(label + " S " + JSON.stringify(v, 0))
        print(label + " P " + JSON.stringify(v, indent))
        print(label + " R " + String(JSON.stringify(JSON.parse(compact)) == compact))
    catch e as JSONParseException:
        print(label + " E " + e.message)

'''


def expected_lines(label, text, indent):
    v, err = model_parse(text)
    if err is not None:
        return [label + " E " + err]
    check_against_json(text, v)
    width = max(0, min(16, indent))
    compact = model_write(v, False, 0)
    return [label + " W " + model_walk(v),
            label + " C " + compact,
            label + " S " + model_write(v, True, 0),
            label + " P " + model_write(v, True, width),
            label + " R true"]


def edits_of(r, label, text):
    """A parsed object changed by stores and removals, then written again."""
    v, err = model_parse(text)
    if err is not None or not isinstance(v, dict):
        return "", []
    names = list(v) + ["", "new", "a", "\u00e9t\u00e9", "zz" * 10]
    src = ["e = JSON.parse(%s) as SortedMap<String, Object>\n" % zolv_literal(text)]
    for k in range(r.randint(1, 6)):
        name = r.choice(names)
        if r.random() < 0.6:
            value = r.randint(-5, 5)
            v[name] = Num("int", value)
            src.append("e[%s] = %d\n" % (zolv_literal(name), value))
        else:
            v.pop(name, None)
            src.append("e.remove(%s)\n" % zolv_literal(name))
    probe = r.choice(names)
    src.append("print(%s + \" X \" + String(e.size) + \" \" + String(%s in e) + \" \" + JSON.stringify(e))\n"
               % (zolv_literal(label), zolv_literal(probe)))
    return "".join(src), ["%s X %d %s %s" % (label, len(v), "true" if probe in v else "false",
                                               model_write(v, False, 0))]


def make_script(rng, first, count):
    gen = Gen(rng)
    body, expected, classes, object_lines = [SCRIPT_HEAD], [], [], []
    for n in range(first, first + count):
        text = gen.document()
        indent = rng.choice([-3, 0, 1, 2, 2, 4, 16, 17, 40])
        label = "#%d" % n
        body.append("show(%s, %s, %d)\n" % (zolv_literal(label), zolv_literal(text), indent))
        expected.extend(expected_lines(label, text, indent))
        src, want = edits_of(random.Random(n), label, text)
        body.append(src)
        expected.extend(want)
    for k in range(max(1, count // 12)):
        src, want = ObjectGen(rng, "%d_%d" % (first, k)).make()
        classes.append(src)
        object_lines.extend(want)
    # a chain of objects to about the writer's depth limit
    n = rng.choice([1, 2, 3, 511, 512, 513, 514])
    indent = rng.choice([-1, 0, 1, 3]) if n < 4 else rng.choice([-1, 0])
    label = "L%d" % first
    body.append("chain(%s, %d, %d)\n" % (zolv_literal(label), n, indent))
    expected.append(label + " L " + chain_text(n, indent))
    # the classes' statements run before the documents
    return "".join(body[:1] + classes + body[1:]), "\n".join(object_lines + expected) + "\n"


def chain_text(n, indent):
    """The writer's text of n linked objects (-1: compact), or its error past the depth limit."""
    if n > DEPTH_LIMIT:
        return "JSON nesting depth exceeds 512"
    v = None
    for i in range(n, 0, -1):
        v = Members([("v", Num("int", i)), ("next", v)])
    return model_write(v, indent >= 0, max(0, indent))


# ------------------------------------------------- objects of script classes

class Members(list):
    """The members of an object as the writer lists them: in declaration order."""


def float_text(x):
    """The shortest digits that read back as the same single-precision value."""
    import struct
    single = struct.unpack("f", struct.pack("f", x))[0]
    for p in range(1, 10):
        t = "%.*e" % (p - 1, single)
        if struct.unpack("f", struct.pack("f", float(t)))[0] == single:
            return double_text(single, repr(float(t)))
    return double_text(single)


FIELD_KINDS = ["Int", "Long", "ULong", "Double", "Float", "String", "Boolean", "Char", "List<Int>", "List<String>",
               "Byte", "SByte", "Short", "UShort", "UInt", "Leaf", "List<Leaf>", "Map<String, Int>", "Map<String, Leaf>",
               "Box"]
LEAF_KINDS = ["Int", "Long", "ULong", "Double", "String", "Boolean", "Char", "Byte", "SByte", "Short", "UShort", "UInt"]
# the ends of each narrow type's range and a value inside it
NARROW_VALUES = {"Byte": [0, 255, 128, 7], "SByte": [-128, 127, 0, -1], "Short": [-32768, 32767, 0, -300],
                 "UShort": [0, 65535, 32768, 300], "UInt": [0, 4294967295, 2147483648, 2147483647]}
MAP_NAMES = ["a", "b", "", "zé", "é", "a\"b", "tab\t", "中", "😀", "Z", "k10", "k9", "\u00e9t\u00e9"]


class ObjectGen:
    """Script classes with fields of every kind, their instances, and what the writer makes of them."""

    def __init__(self, rng, tag):
        self.r = rng
        self.tag = tag
        self.leaf = "Leaf%s" % tag
        self.box = "Box%s" % tag
        self.leaf_fields = []
        self.after = []  # statements that fill a map field, given the object's name: (field, key literal, value literal)

    def leaf_value(self):
        """A new leaf object (or, now and then, null) and its members."""
        if self.r.random() < 0.15:
            return "null", None
        return "%s()" % self.leaf, Members((f, v) for f, _, _, v in self.leaf_fields)

    def field_value(self, kind, fname=None):
        r = self.r
        if kind in NARROW_VALUES:
            v = r.choice(NARROW_VALUES[kind])
            return "%s(%d)" % (kind, v), Num("int", v)
        if kind == "Leaf":
            return self.leaf_value()
        if kind == "List<Leaf>":
            items = [self.leaf_value() for _ in range(r.randint(0, 3))]
            if not items:
                return "ArrayList<%s>()" % self.leaf, []
            return "[" + ", ".join(lit for lit, _ in items) + "]", [v for _, v in items]
        if kind.startswith("Map<"):
            # filled after the object is made, in an order of its own; written in name order
            m = {}
            for _ in range(r.randint(0, 4)):
                key = r.choice(MAP_NAMES)
                if kind == "Map<String, Int>":
                    n = r.choice([0, -1, 2**31 - 1, -2**31, r.randint(-99, 99)])
                    lit, v = str(n), Num("int", n)
                else:
                    lit, v = self.leaf_value()
                m[key] = v
                self.after.append((fname, zolv_literal(key), lit))
            return "SortedMap<%s>()" % kind[4:-1].replace("Leaf", self.leaf), m
        if kind == "Box":
            inner = r.choice(["Int", "String", "ULong", "Short", "Leaf", "Box"])
            if inner == "Box":
                v = r.randint(-9, 9)
                return ("%s<%s<Int>>(%s<Int>(%d))" % (self.box, self.box, self.box, v),
                        Members([("value", Members([("value", Num("int", v))]))]))
            lit, v = self.field_value(inner)
            decl = self.leaf if inner == "Leaf" else inner
            return "%s<%s>(%s)" % (self.box, decl, lit), Members([("value", v)])
        if kind == "Int":
            v = r.choice([0, 7, -1, 2**31 - 1, -2**31 + 1, r.randint(-10**6, 10**6)])
            return str(v), Num("int", v)
        if kind == "Long":
            v = r.choice([2**31, -2**31 - 1, 2**53 + 1, 2**63 - 1, -2**63 + 1, r.randint(-10**12, 10**12)])
            return str(v), Num("long", v)
        if kind == "ULong":
            v = r.choice([0, 2**63, 2**64 - 1, r.randint(0, 2**64 - 1)])
            return str(v) + "ul", Num("ulong", v)
        if kind == "Double":
            t = r.choice(["0.0", "-0.0", "2.5", "0.1", "100.0", "1e300", "-1.5e-10", "1234567.0", "1e16",
                          "123456789012.0", "4.35", "5e-324", "1e21", "0.30000000000000004"])
            return t, Num("double", float(t))
        if kind == "Float":
            t = r.choice(["0.5", "2.25", "-3.0", "0.1", "1024.0", "1e10", "3.4e38", "1e-7"])
            return t + "f", ("raw", float_text(float(t)))
        if kind == "String":
            text = "".join(r.choice([c for c in TEXT_CHARS if c not in "\x7f"]) for _ in range(r.randint(0, 5)))
            return zolv_literal(text), text
        if kind == "Boolean":
            v = r.random() < 0.5
            return "true" if v else "false", v
        if kind == "Char":
            c = r.choice(["a", "é", "😀", "\"", "\\", "\t", "中"])
            lit = {"\"": "'\"'", "\\": "'\\\\'", "\t": "'\\t'"}.get(c, "'" + c + "'")
            return lit, c
        if kind == "List<Int>":
            vs = [r.randint(-99, 99) for _ in range(r.randint(0, 3))]
            return "[" + ", ".join(map(str, vs)) + "]" if vs else "ArrayList<Int>()", [Num("int", v) for v in vs]
        vs = ["".join(r.choice("abé\t\"") for _ in range(r.randint(0, 3))) for _ in range(r.randint(0, 3))]
        return ("[" + ", ".join(zolv_literal(v) for v in vs) + "]") if vs else "ArrayList<String>()", vs

    def make(self):
        """Source of the classes and of the calls, and the expected lines."""
        r = self.r
        src, want = [], []
        name = "Rec%s" % self.tag
        for k in range(r.randint(1, 4)):
            kind = r.choice(LEAF_KINDS)
            lit, val = self.field_value(kind)
            self.leaf_fields.append(("g%d" % k, kind, lit, val))
        src.append("class %s:\n" % self.leaf)
        for fname, kind, lit, _ in self.leaf_fields:
            src.append("    %s as %s = %s\n" % (fname, kind, lit))
        src.append("\nclass %s<T>:\n    value as T\n    %s(v as T):\n        value = v\n\n" % (self.box, self.box))
        fields = []
        for k in range(r.randint(1, 6)):
            kind = r.choice(FIELD_KINDS)
            fname = "f%d%s" % (k, r.choice(["", "x", "Name"]))
            lit, val = self.field_value(kind, fname)
            decl = {"Leaf": self.leaf, "List<Leaf>": "List<%s>" % self.leaf,
                    "Map<String, Leaf>": "Map<String, %s>" % self.leaf}.get(kind, kind)
            if kind == "Box":
                decl = lit[:lit.index("(")]
            fields.append((fname, decl, lit, val))
        src.append("class %s:\n" % name)
        for fname, kind, lit, _ in fields:
            src.append("    %s as %s = %s\n" % (fname, kind, lit))
        src.append("    private hidden%s as Int = 1\n" % self.tag)
        src.append("    static made%s as Int = 0\n" % self.tag)
        src.append("    inner as %s = null\n\n" % name)
        members = Members((f, v) for f, _, _, v in fields)
        nested = r.random() < 0.5
        outer = Members(list(members) + [("inner", Members(list(members) + [("inner", None)]) if nested else None)])
        indent = r.choice([0, 2, 3])
        obj = "o%s" % self.tag
        src.append("%s = %s()\n" % (obj, name))
        if nested:
            src.append("%s.inner = %s()\n" % (obj, name))
        for holder in [obj] + ([obj + ".inner"] if nested else []):
            for fname, key, lit in self.after:
                src.append("%s.%s[%s] = %s\n" % (holder, fname, key, lit))
        src.append("print(JSON.stringify(%s))\n" % obj)
        src.append("print(JSON.stringify([%s], %d))\n" % (obj, indent))
        want.append(self.render(outer, False, 0))
        want.append(self.render([outer], True, indent))
        # read back: the written text parses into maps, lists and numbers of the right classes
        label = "o" + self.tag
        src.append("show(%s, JSON.stringify(%s), %d)\n" % (zolv_literal(label), obj, indent))
        want.extend(expected_lines(label, want[0], indent))
        return "".join(src), want

    def render(self, v, spaced, width):
        text = model_write(self.raws(v), spaced, width)
        return text

    def raws(self, v):
        """Single-precision values are written from their own digits."""
        if isinstance(v, Members):
            return Members((k, self.raws(x)) for k, x in v)
        if isinstance(v, list):
            return [self.raws(x) for x in v]
        if isinstance(v, tuple) and v[0] == "raw":
            return RawNumber(v[1])
        return v


class RawNumber(Num):
    """A number written from its own text (a Float's digits)."""

    def __init__(self, text):
        super().__init__("raw", text)


if __name__ == "__main__":
    sys.exit(run_scripts(__doc__.split("\n")[0], "my-doc", make_script))
