#!/usr/bin/env python3
"""Random calls of the maths, time, TOML and text library classes against python3.

Each case is one call. Maths cases call a member of Math three ways: on
literal arguments (which the compiler may fold), on variables (the library
and its natives at run time) and through a lambda (the lambda evaluator);
a Double result is printed as print writes it and with 17 significant
digits, so a last-bit difference shows. Time cases split instants into
civil parts under offsets and build instants from parts, through the
DateTime natives. TOML cases write a file of random bytes (well-formed UTF-8
or broken on purpose) and read it with TOML.readText. Text cases call a
String member (indexOf and lastIndexOf with starts past both ends,
contains, startsWith, endsWith, the three replaces, split, slices with every
step, the case maps, the trims, accent removal, size, hash, repetition,
indexing from both ends) on texts of ASCII, Latin-1, one-to-many case
letters, signs, white space of every kind and four-byte characters; parse
texts to every number type and Boolean; convert Long and Double values to
the integer types and integers and Doubles to Double and Float; build a
Char or CodeUnit from an Int; format values of every integer type, Double,
Float, Boolean, String and Char through f-string specifiers (alignment,
zero flag, width, precision, conversion); and draw random integers between
bounds (only the range is fixed: the sequence is seeded by the clock).

The expected lines come from python3:
  - the Double members are the C runtime's functions, read through ctypes
    from the C library; python's math gives the same bits wherever it
    answers (it is checked to; its hypot is its own and is not asked);
    print writes six significant digits, a NaN with its sign bit set as
    "-nan(ind)", another as "nan";
  - Math refuses arguments outside a domain with ValueException: sqrt
    below 0, asin and acos outside [-1, 1], log at 0 or below, acosh below
    1, atanh not strictly inside (-1, 1) (a NaN included), fact below 0;
    NaN passes every other test; round takes halves away from zero;
  - integer members wrap at their type's width: abs of the smallest value is
    itself, gcd is the gcd of the magnitudes wrapped (so gcd of the smallest
    value and 0 is the smallest value), fact wraps at 64 bits;
  - the civil calendar is the proleptic Gregorian one on 86,400,000 ms
    days, checked against python's datetime in years 1 to 9999 and by the
    era formulas outside; offsets are minutes east of UTC;
  - a TOML file holding a zero byte is refused with "Raw U+0000 is not
    allowed in TOML input at byte N" (the first zero), other ill-formed
    UTF-8 with "TOML input is not valid UTF-8 at byte N": the lead byte of
    the bad sequence, a bad continuation byte's own offset; python's utf-8
    codec must agree on which files are well formed; a missing file raises
    IOException "Cannot open file";
  - the String members follow python's str where they agree; they differ
    in these rules: an empty old text replaces nothing, an empty separator
    splits into characters, indexOf with a start past the end gives the
    size for an empty needle, lastIndexOf takes a start past the last place
    a needle can begin as that place; case maps map one character to one
    (a character whose full mapping has more characters stays, a final
    sigma is not context-mapped); title case starts a word after every
    character that is no letter; trims take the Unicode White_Space set
    (not U+001C..U+001F, U+200B, U+FEFF); an index error names the index
    as written and the size;
  - number texts are read as the C library's strtoll, strtoull and strtod
    read the whole text (ctypes asks strtod itself); an unsigned type
    refuses a minus sign; a result in the subnormal range is kept, an
    overflow and an underflow to zero are refused; a Double converts to an
    integer type when it lies in the range (inclusive for the narrow types,
    below max + 1 for the wide ones) and is truncated;
  - Char and CodeUnit classes and case maps are python's Unicode tables for
    code points python knows (unassigned ones are not drawn); a CodeUnit's
    case map keeps the unit when the mapping leaves the 16-bit range;
  - formats are the C runtime's printf conversions (python's % operator
    writes the same for these), padded as the docstrings of fmt_* say; an
    infinity and a NaN are padded with blanks even with the zero flag; a
    number aligned left or centred is formatted without a width and then
    aligned; unsigned types format their unsigned value.

Usage: libgen.py --zolvw BIN [--seed N] [--cases N] [--per-script N]
                 [--mode jit|cache|exe|all|mixed]
"""

import atexit
import ctypes
import datetime
import math
import os
import shutil
import struct
import sys
import tempfile
import unicodedata

from scriptrunner import run_scripts, zolv_literal

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from zolvtwin import double_text, is_letter, one_case, zcapitalize, zremoveaccents, ztitle  # noqa: E402

LIBM = ctypes.CDLL("libm.so.6")
INT32 = (-2**31, 2**31 - 1)
INT64 = (-2**63, 2**63 - 1)
DATA = tempfile.mkdtemp(prefix="zolv-libgen-data-")
atexit.register(shutil.rmtree, DATA, True)


def w(x, bits):
    x &= (1 << bits) - 1
    return x - (1 << bits) if x >> (bits - 1) else x


def cfun(name, arity):
    f = getattr(LIBM, name)
    f.restype = ctypes.c_double
    f.argtypes = [ctypes.c_double] * arity
    return f


class Refused(Exception):
    pass


# ---------------------------------------------------------------- maths

def shown(x):
    """print's text of a Double: six significant digits; a NaN with its sign
    bit set (the default NaN of the processor's arithmetic) as "-nan(ind)"."""
    if math.isnan(x):
        return "-nan(ind)" if math.copysign(1.0, x) < 0 else "nan"
    return double_text(x)


def exact(x):
    if math.isnan(x):
        return "nan"
    if math.isinf(x):
        return "inf" if x > 0 else "-inf"
    return format(x, ".17g")


def checked_c(name, arity, pyname=None):
    c = cfun(name, arity)
    py = getattr(math, pyname or name, None)

    def f(*args):
        r = c(*args)
        if py is not None:
            try:
                p = float(py(*args))
            except (ValueError, OverflowError):
                p = None
            if p is not None and not (math.isnan(p) and math.isnan(r)) and \
                    struct.pack("<d", p) != struct.pack("<d", r):
                raise AssertionError("python's math.%s%r = %r, the C library's %r" % (name, args, p, r))
        return r
    return f


def domain(test, message, f):
    def g(*args):
        if test(*args):
            raise Refused(message)
        return f(*args)
    return g


def c_round(x):
    # Halves away from zero; the C function is the definition, python's
    # round (halves to even) is not used.
    return cfun("round", 1)(x)


def lib_abs(x):
    if x < 0.0:
        return -x
    if x == 0.0:
        return 0.0
    return x


# The library computes the inverse hyperbolic functions by its own formulas
# from log, log1p and sqrt (which can be a unit in the last place away from
# the C library's asinh, acosh and atanh), and a folded call computes them the
# same way: the model follows those formulas step by step.
def lib_asinh(x):
    a = lib_abs(x)
    if a < 3.725290298461914e-09:
        return x
    if a > 268435456.0:
        r = cfun("log", 1)(a) + 0.6931471805599453
    else:
        r = cfun("log1p", 1)(a + a * a / (1.0 + cfun("sqrt", 1)(1.0 + a * a)))
    return -r if x < 0.0 else r


def lib_acosh(x):
    if x > 268435456.0:
        return cfun("log", 1)(x) + 0.6931471805599453
    if x < 2.0:
        t = x - 1.0
        return cfun("log1p", 1)(t + cfun("sqrt", 1)(2.0 * t + t * t))
    return cfun("log", 1)(x + cfun("sqrt", 1)(x * x - 1.0))


def lib_atanh(x):
    return 0.5 * cfun("log1p", 1)(2.0 * x / (1.0 - x))


OPEN_FAULTS = set()

DOUBLE1 = {
    "sqrt": domain(lambda x: x < 0.0, "sqrt expects a value >= 0", checked_c("sqrt", 1)),
    "cbrt": checked_c("cbrt", 1),
    "sin": checked_c("sin", 1), "cos": checked_c("cos", 1), "tan": checked_c("tan", 1),
    "asin": domain(lambda x: x < -1.0 or x > 1.0, "asin expects a value in [-1, 1]", checked_c("asin", 1)),
    "acos": domain(lambda x: x < -1.0 or x > 1.0, "acos expects a value in [-1, 1]", checked_c("acos", 1)),
    "atan": checked_c("atan", 1),
    "sinh": checked_c("sinh", 1), "cosh": checked_c("cosh", 1), "tanh": checked_c("tanh", 1),
    "asinh": lib_asinh,
    "acosh": domain(lambda x: x < 1.0, "acosh expects a value >= 1", lib_acosh),
    "atanh": domain(lambda x: not (-1.0 < x < 1.0), "atanh expects a value in (-1, 1)", lib_atanh),
    "exp": checked_c("exp", 1), "exp2": checked_c("exp2", 1), "expm1": checked_c("expm1", 1),
    "log": domain(lambda x: x <= 0.0, "log expects a value > 0", checked_c("log", 1)),
    "log10": checked_c("log10", 1), "log2": checked_c("log2", 1), "log1p": checked_c("log1p", 1),
    "round": c_round,
    # python's floor, ceil and trunc answer integers, without the sign of a zero.
    "floor": cfun("floor", 1), "ceil": cfun("ceil", 1), "trunc": cfun("trunc", 1),
    "abs": lib_abs,
}
DOUBLE2 = {
    "atan2": checked_c("atan2", 2),
    "pow": checked_c("pow", 2),
    "hypot": checked_c("hypot", 2, pyname="not asked"),
    "fmod": checked_c("fmod", 2),
    "min": lambda a, b: b if b < a else a,
    "max": lambda a, b: b if b > a else a,
}


def z_gcd(a, b, bits):
    return w(math.gcd(abs(a), abs(b)), bits)


def z_fact(n):
    if n < 0:
        raise Refused("fact expects a value >= 0")
    if n >= 66:
        return 0
    return w(math.factorial(n), 64)


INTEGER = {  # name: (arity, function of the values and the width)
    "abs": (1, lambda bits, a: w(abs(a), bits)),
    "min": (2, lambda bits, a, b: min(a, b)),
    "max": (2, lambda bits, a, b: max(a, b)),
    "gcd": (2, lambda bits, a, b: z_gcd(a, b, bits)),
}

EDGES = [0.0, -0.0, 0.5, -0.5, 1.0, -1.0, 1.5, -1.5, 2.5, -2.5, 0.49999999999999994, 2.0, -2.0,
         1e-300, -1e-300, 5e-324, -5e-324, 2.2250738585072014e-308, 1e300, -1e300,
         1.7976931348623157e308, -1.7976931348623157e308, math.inf, -math.inf, math.nan,
         710.0, -745.5, 1024.0, -1075.0, 0.9999999999999999, 1.0000000000000002, -0.9999999999999999,
         268435456.5, 3.725290298461914e-09, 1e-17, 4503599627370496.5, 4503599627370497.0,
         9007199254740993.0, math.pi, math.pi / 2, math.e, math.tau, 1e22, 3.0, -8.0, 0.1, 16.0, 10.0,
         4.0, 1e16, 2.0**52, 6.25, -math.nan]


def random_double(rng):
    k = rng.random()
    if k < 0.35:
        return rng.choice(EDGES)
    if k < 0.55:
        return rng.choice([-1, 1]) * rng.uniform(0, 4)
    if k < 0.7:
        return float(rng.randint(-40, 40)) / rng.choice([1, 2, 4, 8])
    if k < 0.85:
        return rng.choice([-1, 1]) * 10.0 ** rng.uniform(-320, 308)
    x = struct.unpack("<d", struct.pack("<Q", rng.getrandbits(64)))[0]
    # A script writes a NaN as Double("nan"), negated for the sign bit: the
    # payload of a random one is not kept.
    return math.copysign(math.nan, x) if math.isnan(x) else x


def random_integer(rng, bits):
    lo, hi = -2**(bits - 1), 2**(bits - 1) - 1
    k = rng.random()
    if k < 0.3:
        return rng.choice([lo, hi, lo + 1, 0, 1, -1, 2, -2, 6, -6, 12, 18])
    if k < 0.6:
        return rng.randint(-100, 100)
    if k < 0.8:
        return rng.choice([lo, hi, 2**(bits - 2), -2**(bits - 2), 2**(bits // 2)]) // rng.choice([1, 2, 3, 4, 6, 7])
    return rng.randint(lo, hi)


def double_literal(x):
    if math.isnan(x):
        return '-Double("nan")' if math.copysign(1.0, x) < 0 else 'Double("nan")'
    if math.isinf(x):
        return 'Double("inf")' if x > 0 else 'Double("-inf")'
    text = repr(abs(x))
    if "e" not in text and "." not in text:
        text += ".0"
    return ("-" if math.copysign(1.0, x) < 0 else "") + text


NAMED = {math.pi: "Math.PI", math.e: "Math.E", math.tau: "Math.TAU"}


def double_argument(rng, x):
    """A Double argument: its literal, an Int literal of an integral value
    (which the folds read as an integer constant), or a named constant."""
    if x in NAMED and rng.random() < 0.7:
        return NAMED[x]
    if math.isfinite(x) and x == int(x) and abs(x) < 2**31 and math.copysign(1.0, x) > 0 and rng.random() < 0.5:
        return str(int(x))
    return double_literal(x)


def integer_literal(v, bits):
    return str(v) + ("L" if bits == 64 else "")


def math_case(rng, label, out, want):
    """One call in its three forms; a refused call prints its message."""
    k = rng.random()
    if k < 0.55:
        name = rng.choice(sorted(n for n in DOUBLE1 if KNOWN_FAULTS or n not in OPEN_FAULTS))
        args = [random_double(rng)]
        f, ztype, lits = DOUBLE1[name], "Double", [double_argument(rng, a) for a in args]
    elif k < 0.8:
        name = rng.choice(sorted(DOUBLE2))
        args = [random_double(rng), random_double(rng)]
        if name == "pow" and rng.random() < 0.5:
            args[1] = float(rng.choice([0, 1, 2, 3, -1, -2, -3, 0.5, -0.5, 1075, -1075, 309, 310]))
        f, ztype, lits = DOUBLE2[name], "Double", [double_argument(rng, a) for a in args]
    elif k < 0.9:
        bits = rng.choice([32, 64])
        name = rng.choice(sorted(INTEGER))
        arity, g = INTEGER[name]
        args = [random_integer(rng, bits) for _ in range(arity)]
        f, ztype = (lambda *a, g=g, bits=bits: g(bits, *a)), ("Int" if bits == 32 else "Long")
        lits = [integer_literal(a, bits) for a in args]
    else:
        name, ztype = "fact", "Int"
        args = [rng.choice([rng.randint(-3, 70), random_integer(rng, 32)])]
        f, lits = z_fact, [str(args[0])]
    try:
        r = f(*args)
        line = (shown(r) + " " + exact(r)) if ztype == "Double" else str(r)
    except Refused as e:
        line = "ValueException " + str(e)
    params = ", ".join("p%d as %s" % (i, ztype) for i in range(len(args)))
    pnames = ", ".join("p%d" % i for i in range(len(args)))
    call = "Math.%s(%%s)" % name
    show = "show" if ztype == "Double" else "showInt"
    if name == "fact":
        show = "showLong"
    refused = line.startswith("ValueException")
    vs = ["v%d_%s" % (i, label) for i in range(len(args))]
    if not refused:
        # A constant argument outside the domain is refused when compiling.
        out.append("%s(\"%s c\", %s)" % (show, label, call % ", ".join(lits)))
        want.append("%s c %s" % (label, line))
    for v, lit in zip(vs, lits):
        out.append("%s = %s" % (v, lit))
    out.append("l_%s = lambda (%s): %s" % (label, params, call % pnames))
    for form, text in (("v", call % ", ".join(vs)), ("l", "l_%s(%s)" % (label, ", ".join(vs)))):
        out.append("try:")
        out.append("    %s(\"%s %s\", %s)" % (show, label, form, text))
        out.append("catch e as ValueException:")
        out.append("    print(\"%s %s ValueException \" + e.message)" % (label, form))
        want.append("%s %s %s" % (label, form, line))


# ---------------------------------------------------------------- time

def days_from_civil(year, month, day):
    m, d = month & 0xFFFFFFFF, day & 0xFFFFFFFF
    y = year - 1 if m <= 2 else year
    era = (y if y >= 0 else y - 399)
    era = int(era / 400) if era >= 0 else -((-era) // 400)
    yoe = y - era * 400
    doy = (((153 * m + (1379 if m <= 2 else (-457 & 0xFFFFFFFF))) & 0xFFFFFFFF) // 5 + d - 1) & 0xFFFFFFFF
    doe = yoe * 365 + yoe // 4 - yoe // 100 + doy
    return era * 146097 + doe - 719468


def civil(instant, offset):
    days = (instant + offset * 60000) // 86400000
    z = days + 719468
    era = z // 146097
    doe = z - era * 146097
    yoe = (doe - doe // 1460 + doe // 36524 - doe // 146096) // 365
    doy = doe - (365 * yoe + yoe // 4 - yoe // 100)
    mp = (5 * doy + 2) // 153
    day = doy - (153 * mp + 2) // 5 + 1
    month = mp + 3 if mp < 10 else mp - 9
    year = era * 400 + yoe + (1 if month <= 2 else 0)
    ms = (instant + offset * 60000) % 86400000
    parts = (year, month, day, ms // 3600000, ms // 60000 % 60, ms // 1000 % 60, instant % 1000 * 1000)
    if 1 <= year <= 9999:
        t = datetime.datetime(1970, 1, 1) + datetime.timedelta(milliseconds=instant + offset * 60000)
        assert parts[:6] == (t.year, t.month, t.day, t.hour, t.minute, t.second), (instant, offset)
    return parts


def from_parts(year, month, day, hour, minute, second, usecond, offset):
    r = ((((days_from_civil(year, month, day) * 24 + hour) * 60 + minute - offset) * 60 + second) * 1000
         + int(usecond / 1000))
    if 2 <= year <= 9998 and 1 <= month <= 12 and 1 <= day <= 28 and min(hour, minute, second, usecond) >= 0 \
            and abs(offset) < 10**6:
        t = datetime.datetime(year, month, day) + datetime.timedelta(
            hours=hour, minutes=minute - offset, seconds=second, milliseconds=usecond // 1000)
        assert r == (t - datetime.datetime(1970, 1, 1)) // datetime.timedelta(milliseconds=1)
    return w(r, 64)


def random_offset(rng):
    return rng.choice([0, 0, 60, -60, 1439, -1439, 1440, -1440, 1500, -1500, 330, -570, 845,
                       rng.randint(-2880, 2880), rng.randint(-10**6, 10**6)])


def random_instant(rng):
    k = rng.random()
    if k < 0.5:
        y = rng.choice([1970, 1969, 2000, 1900, 2100, 1600, 2024, 2023, 1, 9999, 1582, 2400])
        m = rng.randint(1, 12)
        d = rng.choice([1, 28, 29, 30, 31])
        d = min(d, [31, 29 if (y % 4 == 0 and y % 100 != 0) or y % 400 == 0 else 28,
                    31, 30, 31, 30, 31, 31, 30, 31, 30, 31][m - 1])
        base = from_parts(y, m, d, 0, 0, 0, 0, 0)
        return base + rng.choice([0, -1, 1, 86399999, 86400000, -86400000, rng.randint(-10**9, 10**9)])
    if k < 0.55:
        return rng.choice([-2**63, 2**63 - 1, -2**62, 2**62, -2**63 + 86400000, 2**63 - 86400001])
    if k < 0.8:
        return rng.randint(-2**46, 2**46)
    return rng.choice([-1, 1]) * rng.randint(0, 2**50) * 1000 + rng.randint(0, 999)


ZONES = [None, ("UTC", 0), ("CET", 60), ("CET", 0), ("IST", 330), ("", 60), ("Zoné", -570)]


def zone_object(zone):
    return "null" if zone is None else "TimeZone(%s, %dL)" % (zolv_literal(zone[0]), zone[1])


def instant_objects_case(rng, label, out, want):
    """Two DateTime values, the second one the first or with one field
    changed: they are equal, and find each other as map keys and set
    members, exactly when milliseconds, microseconds, zone name and offset
    agree. A null zone is not set against a zone of "" and offset 0."""
    a = [random_instant(rng), rng.choice([0, 1000, 999000]), rng.choice(ZONES)]
    b = list(a)
    k = rng.randint(0, 3)
    if k == 1:
        b[0] = w(b[0] + rng.choice([1, -1, 86400000]), 64)
    elif k == 2:
        b[1] += 1000
    elif k == 3:
        b[2] = rng.choice(ZONES)
    out.append("sameInstants(\"%s\", %s, %s)" % (label, "%dL, %dL, %s" % (a[0], a[1], zone_object(a[2])),
                                                  "%dL, %dL, %s" % (b[0], b[1], zone_object(b[2]))))
    same = "true" if a == b else "false"
    want.append("%s %s %s %s %s" % (label, same, "false" if a == b else "true", same, same))


def time_case(rng, label, out, want):
    if rng.random() < 0.2:
        instant_objects_case(rng, label, out, want)
        return
    if rng.random() < 0.5:
        t, o = random_instant(rng), random_offset(rng)
        out.append("showParts(\"%s\", %dL, %dL)" % (label, t, o))
        want.append("%s %s" % (label, " ".join(str(p) for p in civil(t, o))))
        return
    if rng.random() < 0.6:
        t, o = random_instant(rng), random_offset(rng)
        parts = list(civil(t, o)) + [o]
        parts[6] += rng.choice([0, 0, 1, 999, 500])
    else:
        parts = [rng.choice([rng.randint(-300000, 300000), rng.randint(-2**40, 2**40)]), rng.randint(0, 15), rng.randint(0, 40),
                 rng.randint(-30, 30), rng.randint(-100, 100), rng.randint(-100, 100),
                 rng.randint(-2000000, 2000000), random_offset(rng)]
    out.append("print(\"%s\", DateTime._epochMillisFromParts(%s))" % (label, ", ".join("%dL" % p for p in parts)))
    want.append("%s %d" % (label, from_parts(*parts)))


# ---------------------------------------------------------------- TOML

def utf8_error(b):
    """The offset validateUtf8Text reports, or None for well-formed text."""
    i, n = 0, len(b)
    while i < n:
        c = b[i]
        if c < 0x80:
            i += 1
            continue
        if 0xC2 <= c <= 0xDF:
            k, v, least = 1, c & 0x1F, 0x80
        elif 0xE0 <= c <= 0xEF:
            k, v, least = 2, c & 0x0F, 0x800
        elif 0xF0 <= c <= 0xF4:
            k, v, least = 3, c & 0x07, 0x10000
        else:
            return i
        for j in range(1, k + 1):
            if i + j >= n:
                return i
            if not 0x80 <= b[i + j] <= 0xBF:
                return i + j
            v = (v << 6) | (b[i + j] & 0x3F)
        if v < least or 0xD800 <= v <= 0xDFFF or v > 0x10FFFF:
            return i
        i += k + 1
    return None


PIECES = [b"a = 1\n", b"[table]\n", b'name = "\xc3\xa9t\xc3\xa9"\n', b"# comment\n", b"\xe2\x82\xac",
          b"\xf0\x9f\x98\x80", b"\xf4\x8f\xbf\xbf", b"\xef\xbf\xbf", b"\xed\x9f\xbf", b"\xc2\x80", b"x",
          b"\r\n", b"\t", b"\x7f", b"\x01"]
BAD = [b"\x00", b"\x80", b"\xbf", b"\xc0\x80", b"\xc1\xbf", b"\xc2", b"\xc2\x41", b"\xe0\x80\x80",
       b"\xe0\x9f\xbf", b"\xed\xa0\x80", b"\xed\xbf\xbf", b"\xe2\x82", b"\xe2\x28\xa1", b"\xe2\x82\x28",
       b"\xf0\x8f\xbf\xbf", b"\xf4\x90\x80\x80", b"\xf5\x80\x80\x80", b"\xf0\x9f\x98", b"\xf0\x9f\x41\x80",
       b"\xff", b"\xfe", b"\xf8\x88\x80\x80\x80"]


def toml_case(rng, label, out, want):
    if rng.random() < 0.05:
        # A file that is not there.
        out.append("readToml(\"%s\", %s, \"\")" % (label, zolv_literal(os.path.join(DATA, label + "-none.toml"))))
        want.append("%s IOException Cannot open file" % label)
        return
    parts = [rng.choice(PIECES) for _ in range(rng.randint(0, 6))]
    for _ in range(rng.choice([0, 0, 1, 1, 2])):
        parts.insert(rng.randint(0, len(parts)), rng.choice(BAD))
    if rng.random() < 0.15 and parts:
        parts[-1] = parts[-1][:-1]
    data = b"".join(parts)
    path = os.path.join(DATA, label + ".toml")
    with open(path, "wb") as f:
        f.write(data)
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError:
        text = None
    bad = utf8_error(data)
    assert b"\x00" in data or (bad is None) == (text is not None), data
    if b"\x00" in data:
        line = "TOMLParseException Raw U+0000 is not allowed in TOML input at byte %d" % data.index(b"\x00")
    elif bad is not None:
        line = "TOMLParseException TOML input is not valid UTF-8 at byte %d" % bad
    else:
        line = "read true"
    expected = text if text is not None and "\0" not in text else ""
    out.append("readToml(\"%s\", %s, %s)" % (label, zolv_literal(path), zolv_literal(expected)))
    want.append("%s %s" % (label, line))


# ---------------------------------------------------------------- text

# Characters the text cases are made of: ASCII, Latin-1, letters whose case
# maps are one-to-many (they keep their case), title-case digraphs, signs
# that map into ASCII, Greek sigmas, white space of both kinds, characters
# of three and four bytes, a letter number and digits of other scripts.
CHARS = (list("abzAZ09 -.'_,") + ["é", "É", "à", "Ä", "ç", "ö", "Ñ", "ÿ", "Ÿ", "µ", "ß", "ẞ", "İ", "ı", "ǅ", "ǆ",
         "ǰ", "ŉ", "ſ", "\u212a", "\u2126", "Σ", "σ", "ς", "ᾀ", "ᾈ", "Я", "я", "€", "😀", "𐐀", "𐐨", "中", "ﬁ",
         "Ⅻ", "ⅻ", "٣", "²", "\t", "\x0b", "\x0c", "\x1c", "\x85", "\xa0", "\u1680", "\u2003", "\u200b", "\u2028",
         "\u202f", "\u3000", "\ufeff", "\n", "\r"])
WHITE = set("\t\n\x0b\x0c\r \x85\xa0\u1680\u2028\u2029\u202f\u205f\u3000") | {chr(c) for c in range(0x2000, 0x200B)}


def random_text(rng, most=8):
    k = rng.random()
    if k < 0.1:
        return ""
    if k < 0.3:
        return "".join(rng.choice("ab ") for _ in range(rng.randint(1, most)))
    return "".join(rng.choice(CHARS) for _ in range(rng.randint(1, most)))


def needle_of(rng, text):
    if text and rng.random() < 0.6:
        i = rng.randint(0, len(text) - 1)
        return text[i:i + rng.randint(0, 3)]
    return random_text(rng, 2)


def z_trim(s, left=True, right=True):
    i, j = 0, len(s)
    while left and i < j and s[i] in WHITE:
        i += 1
    while right and j > i and s[j - 1] in WHITE:
        j -= 1
    return s[i:j]


def z_index_of(s, needle, start):
    n = len(s)
    start = max(start, 0)
    if start > n:
        return n if needle == "" else -1
    if needle == "":
        return start
    return s.find(needle, start)


def z_last_index_of(s, needle, start):
    n, m = len(s), len(needle)
    if needle == "":
        return n if start < 0 or start > n else start
    if n == 0 or n < m:
        return -1
    last = n - m
    if start < 0 or start > last:
        start = last
    return s.rfind(needle, 0, start + m)


def z_replace_last(s, old, new):
    if old == "" or old not in s:
        return s
    i = s.rindex(old)
    return s[:i] + new + s[i + len(old):]


def z_hash(s):
    h = 0x14650fb0739d0383
    for b in s.encode("utf-8"):
        h = ((h ^ b) * 0x100000001b3) & (2**64 - 1)
    return w(h, 64)


def z_split(s, sep):
    if sep == "":
        return list(s)
    return s.split(sep)


def text_out(s):
    return s.replace("\n", "\\n").replace("\r", "\\r")


def string_case(rng, label, out, want):
    """One String member on a random text, the text and its arguments in
    variables; a text result is printed between brackets with its line
    breaks written as escapes."""
    s = random_text(rng)
    k = rng.randint(0, 13)
    if 8 <= k <= 10 and rng.random() < 0.5:
        # white space of every kind, and characters that look like it, at
        # both ends
        edge = sorted(WHITE) + ["\x1c", "\x1f", "\u200b", "\ufeff", "\u180e", "x"]
        s = "".join(rng.choice(edge) for _ in range(rng.randint(0, 3))) + s + \
            "".join(rng.choice(edge) for _ in range(rng.randint(0, 3)))
    out.append("s_%s = %s" % (label, zolv_literal(s)))
    v = "s_" + label
    if k <= 1:
        needle, start = needle_of(rng, s), rng.choice([0, 0, -1, -5, 1, 2, len(s), len(s) + 1, rng.randint(-3, 10)])
        name = ("indexOf", "lastIndexOf")[k]
        f = (z_index_of, z_last_index_of)[k]
        if rng.random() < 0.3:
            start = 0 if k == 0 else -1
            out.append("print(\"%s\", %s.%s(%s))" % (label, v, name, zolv_literal(needle)))
        else:
            out.append("print(\"%s\", %s.%s(%s, %d))" % (label, v, name, zolv_literal(needle), start))
        want.append("%s %d" % (label, f(s, needle, start)))
    elif k == 2:
        needle = needle_of(rng, s)
        name = rng.choice(["contains", "startsWith", "endsWith"])
        r = {"contains": needle in s, "startsWith": s.startswith(needle), "endsWith": s.endswith(needle)}[name]
        out.append("print(\"%s\", %s.%s(%s))" % (label, v, name, zolv_literal(needle)))
        want.append("%s %s" % (label, "true" if r else "false"))
    elif k <= 4:
        old, new = needle_of(rng, s), random_text(rng, 3)
        name = rng.choice(["replace", "replaceFirst", "replaceLast"])
        if old == "":
            r = s
        elif name == "replace":
            r = s.replace(old, new)
        elif name == "replaceFirst":
            r = s.replace(old, new, 1)
        else:
            r = z_replace_last(s, old, new)
        out.append("print(\"%s\", \"[\" + esc(%s.%s(%s, %s)) + \"]\")" % (label, v, name, zolv_literal(old), zolv_literal(new)))
        want.append("%s [%s]" % (label, text_out(r)))
    elif k == 5:
        sep = needle_of(rng, s) if rng.random() < 0.8 else ""
        out.append("showPieces(\"%s\", %s.split(%s))" % (label, v, zolv_literal(sep)))
        parts = z_split(s, sep)
        want.append("%s %d %s" % (label, len(parts), "".join("<%s>" % text_out(p) for p in parts)))
    elif k <= 7:
        def bound():
            return rng.choice([None, None, 0, 1, -1, -2, 2, 3, len(s), -len(s) - 1, len(s) + 2])
        a, b = bound(), bound()
        c = rng.choice([None, None, 1, 2, 3, -1, -1, -2, -3, 0])
        text = lambda x: "" if x is None else str(x)
        sl = "%s:%s" % (text(a), text(b)) + ("" if c is None else ":" + str(c))
        out.append("try:")
        out.append("    print(\"%s\", \"[\" + esc(%s[%s]) + \"]\")" % (label, v, sl))
        out.append("catch e as Exception:")
        out.append("    print(\"%s\", \"Exception\", e.message)" % label)
        if c == 0:
            want.append("%s Exception slice step cannot be zero" % label)
        else:
            want.append("%s [%s]" % (label, text_out(s[slice(a, b, c)])))
    elif k <= 10:
        name = rng.choice(["toLower", "toUpper", "toCapitalize", "toTitle", "trim", "ltrim", "rtrim",
                           "toRemoveAccents"] + ["trim", "ltrim", "rtrim"] * 2)
        f = {"toLower": lambda t: "".join(one_case(x, False) for x in t),
             "toUpper": lambda t: "".join(one_case(x, True) for x in t),
             "toCapitalize": zcapitalize, "toTitle": ztitle, "trim": z_trim,
             "ltrim": lambda t: z_trim(t, right=False), "rtrim": lambda t: z_trim(t, left=False),
             "toRemoveAccents": zremoveaccents}[name]
        out.append("print(\"%s\", \"[\" + esc(%s.%s()) + \"]\")" % (label, v, name))
        want.append("%s [%s]" % (label, text_out(f(s))))
    elif k == 11:
        out.append("print(\"%s\", %s.size, %s.hash())" % (label, v, v))
        want.append("%s %d %d" % (label, len(s), z_hash(s)))
    elif k == 12:
        n = rng.choice([-1, 0, 1, 2, 3])
        out.append("print(\"%s\", \"[\" + esc(%s * %d) + \"]\")" % (label, v, n))
        want.append("%s [%s]" % (label, text_out(s * max(n, 0))))
    else:
        # Characters by index, from both ends.
        i = rng.choice([0, 1, -1, -2, len(s) - 1, len(s), -len(s), -len(s) - 1])
        out.append("try:")
        out.append("    print(\"%s\", \"[\" + esc(str(%s[%d])) + \"]\")" % (label, v, i))
        out.append("catch e as IndexException:")
        out.append("    print(\"%s\", \"IndexException\", e.message)" % label)
        if -len(s) <= i < len(s):
            want.append("%s [%s]" % (label, text_out(s[i])))
        else:
            want.append("%s IndexException Index out of bounds: index %d, size %d" % (label, i, len(s)))


# Integer types: (name, minimum, maximum).
INTEGER_TYPES = [("Byte", 0, 255), ("SByte", -128, 127), ("Short", -32768, 32767), ("UShort", 0, 65535),
                 ("Int", -2**31, 2**31 - 1), ("UInt", 0, 2**32 - 1), ("Long", -2**63, 2**63 - 1),
                 ("ULong", 0, 2**64 - 1)]
C_SPACE = " \t\n\x0b\x0c\r"
LIBC = ctypes.CDLL(None, use_errno=True)
LIBC.strtod.restype = ctypes.c_double
LIBC.strtod.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_char_p)]


def c_integer(text, signed):
    """strtoll / strtoull in base 10: the value, or None when nothing is
    read, something is left or the 64-bit range is passed."""
    i = 0
    while i < len(text) and text[i] in C_SPACE:
        i += 1
    sign = 1
    if i < len(text) and text[i] in "+-":
        sign = -1 if text[i] == "-" else 1
        i += 1
    j = i
    while j < len(text) and "0" <= text[j] <= "9":
        j += 1
    if j == i or j != len(text):
        return None
    v = sign * int(text[i:j])
    if signed:
        return v if -2**63 <= v < 2**63 else None
    if abs(v) >= 2**64:
        return None
    return v % 2**64  # strtoull negates a signed text's magnitude


def c_double(text):
    raw = text.encode("utf-8")
    buf = ctypes.create_string_buffer(raw)
    end = ctypes.c_char_p()
    ctypes.set_errno(0)
    r = LIBC.strtod(buf, ctypes.byref(end))
    err = ctypes.get_errno()
    used = ctypes.cast(end, ctypes.c_void_p).value - ctypes.addressof(buf)
    if used == 0 or used != len(raw):
        return None
    # The C library reports a result in the subnormal range as a range error
    # too, though it gives it rounded correctly: the library keeps it and
    # refuses only an overflow and an underflow to zero.
    if err and (r == 0.0 or math.isinf(r)):
        return None
    return r


def parse_expected(tname, text):
    if tname == "Boolean":
        t = text.encode("utf-8").lower().strip(b" \t\r\n\x0c\x0b")
        return {b"true": "true", b"false": "false"}.get(t)
    if tname in ("Double", "Float"):
        if text == "":
            return None
        r = c_double(text)
        if r is None:
            return None
        if tname == "Float":
            r = float(to_single(r))
        return shown(r) + " " + exact(r)
    lo, hi = {n: (a, b) for n, a, b in INTEGER_TYPES}[tname]
    if text == "":
        return None
    if lo == 0:
        if text.lstrip(C_SPACE).startswith("-"):
            return None
        v = c_integer(text, False)
    else:
        v = c_integer(text, True)
    if v is None or not lo <= v <= hi:
        return None
    return str(v)


def to_single(x):
    """x rounded to single precision as C does (to nearest, ties to even;
    beyond the range an infinity)."""
    try:
        return struct.unpack("<f", struct.pack("<f", x))[0]
    except OverflowError:
        # struct refuses what rounds beyond the range: the largest single
        # plus half a unit in its last place and more rounds to infinity.
        if abs(x) >= 3.4028235677973366e38:
            return math.copysign(math.inf, x)
        return math.copysign(3.4028234663852886e38, x)


def number_text(rng, tname):
    k = rng.random()
    if tname == "Boolean":
        return rng.choice(["true", "false", "TRUE", " True\t", "\nfalse\x0b", "yes", "1", "0", "", "tru", "true!",
                           "t rue", "FALSE ", "\xa0true", "true\x00x"[:4]])
    if tname in ("Double", "Float"):
        if k < 0.4:
            return rng.choice(["1e3", "-.5", "5.", ".", "0x1p4", "0X1.8P-1", "INF", "-Infinity", "nan", "NaN(12)",
                               "nan()", "1e400", "-1e400", "1e-400", "4e-320", "2.2250738585072014e-308", "1e39",
                               "3.4028235e38", "3.4028236e38", "1.5x", "", " 1", "1 ", "+0", "-0", "0x", "1e",
                               "1e+", "1_0", "0.1", "1.17549435e-38", "1e-45", "7e-46", "inf(x)", "١", "1,5",
                               "0x1.fffffffffffff8p1023", "\t-2.5e-3"])
        if k < 0.7:
            return repr(random_double(rng))
        return "%s%d.%de%d" % (rng.choice(["", "-", "+", " "]), rng.randint(0, 10**6), rng.randint(0, 999),
                               rng.randint(-50, 50))
    lo, hi = {n: (a, b) for n, a, b in INTEGER_TYPES}[tname]
    if k < 0.4:
        v = rng.choice([lo, hi, lo - 1, hi + 1, 0, 1, -1, 2**63, 2**64, -2**63 - 1, 2**64 - 1, rng.randint(lo, hi)])
        text = str(v)
        if rng.random() < 0.3:
            text = rng.choice(["+", " ", "\t", "  +", "\n", "-"]) + text.lstrip("-") if v >= 0 else text
        return text
    if k < 0.7:
        return rng.choice(["", " ", "+", "-", "-0", "+0", "0", "007", "4_2", "0x2A", "42 ", " 42", "1e3", "1.0",
                           "\xa042", "٤٢", "- 1", "+-1", "--1", " -0", "99999999999999999999999", "-9223372036854775808",
                           "18446744073709551616", "18446744073709551615", "-18446744073709551615"])
    return str(rng.randint(lo, hi)) + rng.choice(["", "", "", "x", " ", "0"])


def checked_expected(tname, value, is_double):
    lo, hi = {n: (a, b) for n, a, b in INTEGER_TYPES}[tname]
    if is_double:
        if math.isnan(value) or math.isinf(value):
            return None
        if tname in ("Byte", "SByte", "Short", "UShort"):
            ok = lo <= value <= hi
        else:
            ok = lo <= value < hi + 1
        return str(int(value)) if ok else None
    return str(value) if lo <= value <= hi else None


def parse_case(rng, label, out, want):
    """A text parsed to a number or Boolean type, or a Long or Double
    converted to an integer type; a refused one prints its message."""
    if rng.random() < 0.7:
        tname = rng.choice([n for n, _, _ in INTEGER_TYPES] + ["Double", "Float", "Boolean"])
        text = number_text(rng, tname)
        out.append("t_%s = %s" % (label, zolv_literal(text)))
        arg = "t_" + label
        r = parse_expected(tname, text)
    else:
        tname = rng.choice([n for n, _, _ in INTEGER_TYPES])
        if rng.random() < 0.5:
            value = rng.choice([random_integer(rng, 64), rng.choice([-1, 0, 255, 256, -128, -129, 65535, 65536,
                                                                      2**31 - 1, 2**31, 2**32 - 1, 2**32])])
            out.append("n_%s as Long = %dL" % (label, value))
            r = checked_expected(tname, value, False)
        else:
            value = rng.choice([random_double(rng), rng.choice([255.0, 255.5, -0.5, -0.9, 127.9, -128.9, 4294967295.9,
                                                                2147483647.9, -2147483648.9, 2.0**63, 2.0**64,
                                                                9223372036854774784.0, 18446744073709549568.0])])
            out.append("n_%s as Double = %s" % (label, double_literal(value)))
            r = checked_expected(tname, value, True)
        arg = "n_" + label
    if rng.random() < 0.25:
        # an integer or Double value to Double or Float: the nearest double,
        # for Float then rounded to single precision (two roundings)
        tname = rng.choice(["Double", "Float"])
        stype = rng.choice(["Long", "ULong", "Int", "Double"])
        if stype == "Double":
            value = random_double(rng)
            if math.isnan(value):
                value = math.nan
            out[-1] = "n_%s as Double = %s" % (label, double_literal(value))
            d = value
        else:
            bits = 32 if stype == "Int" else 64
            value = rng.choice([random_integer(rng, bits), 2**24 + 1, 2**53 + 1, 2**60 + 2**36 + 1, -(2**63),
                                2**63 - 1, 2**62 + 2**38 + 2**37, 16777217 * 2**30 + 1])
            if stype == "Int":
                value = w(value, 32)
            if stype == "ULong":
                value %= 2**64
                out[-1] = "n_%s = ULong(\"%d\")" % (label, value)
            else:
                value = w(value, 64)
                out[-1] = "n_%s as %s = %d%s" % (label, stype, value, "L" if stype == "Long" else "")
            d = float(value)
        arg = "n_" + label
        r = to_single(d) if tname == "Float" else d
        if math.isnan(r):
            r = math.nan
        r = shown(r) + " " + exact(r)
    show = "showD" if tname in ("Double", "Float") else "showV"
    out.append("try:")
    if show == "showV":
        # the value printed, as str() writes it and in an f-string
        out.append("    r_%s = %s(%s)" % (label, tname, arg))
        out.append("    print(\"%s\", r_%s, str(r_%s) + \"|\" + f\"{r_%s}\")" % (label, label, label, label))
    else:
        out.append("    %s(\"%s\", %s(%s))" % (show, label, tname, arg))
    out.append("catch e as ValueException:")
    out.append("    print(\"%s\", \"ValueException\", e.message)" % label)
    if r is not None and show == "showV":
        r = "%s %s|%s" % (r, r, r)
    want.append("%s %s" % (label, r if r is not None else "ValueException Invalid %s value" % tname))


CHAR_RANGES = [(0, 0x250), (0x370, 0x530), (0x1E00, 0x2000), (0x2100, 0x2200), (0x2460, 0x2500), (0x2C00, 0x2D30),
               (0xA640, 0xA800), (0xFF00, 0xFFF0), (0x10400, 0x10500), (0x1D400, 0x1D800), (0x1E900, 0x1E960),
               (0x660, 0x670), (0x966, 0x970), (0x1040, 0x104A), (0x1F100, 0x1F110), (0, 0x110000)]


def random_code_point(rng):
    if rng.random() < 0.1:
        return rng.choice([0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0x110000, -1, 0x7FFFFFFF, 0x10FFFF, 0xFFFF, 0x10000, 0,
                           0x1E9E, 0x130, 0x131, 0x17F, 0x1C5, 0x212A, 0x2126, 0xDF, 0x149, 0x1F80, 0x1FBE, 0x345])
    while True:
        lo, hi = rng.choice(CHAR_RANGES)
        c = rng.randrange(lo, hi)
        if 0xD800 <= c <= 0xDFFF or unicodedata.category(chr(c)) != "Cn":
            return c


def char_case(rng, label, out, want):
    """A code point as a Char (or a CodeUnit): its classes, case maps and
    text, against python's Unicode tables; an invalid value is refused."""
    c = random_code_point(rng)
    unit = rng.random() < 0.3 and 0 <= c <= 0x10FFFF
    klass, v = ("CodeUnit", "u_" + label) if unit else ("Char", "c_" + label)
    out.append("n_%s = %d" % (label, c))
    out.append("try:")
    out.append("    %s = %s(n_%s)" % (v, klass, label))
    out.append("    print(\"%s\", %s.toInt(), %s.isAlpha(), %s.isDigit(), %s.isAlnum(), %s.toUpper().toInt(), "
               "%s.toLower().toInt())" % ((label,) + (v,) * 6))
    out.append("    print(\"%s\", \"[\" + esc(str(%s)) + \"]\")" % (label, v))
    # a CodeUnit out of range raises TypeError, the others ValueException
    out.append("catch e as Exception:")
    out.append("    print(\"%s\", e.message)" % label)
    if unit and c > 0xFFFF:
        want.append("%s CodeUnit code unit out of range (0..0xFFFF)" % label)
        return
    if unit and 0xD800 <= c <= 0xDFFF:
        # a surrogate unit is no letter and maps to itself, but is no text
        want.append("%s %d false false false %d %d" % (label, c, c, c))
        want.append("%s An isolated UTF-16 surrogate cannot be converted to String" % label)
        return
    if not 0 <= c <= 0x10FFFF or 0xD800 <= c <= 0xDFFF:
        want.append("%s Char value must be a Unicode scalar (0..0x10FFFF, excluding surrogates)" % label)
        return
    ch = chr(c)
    letter, digit = is_letter(ch), unicodedata.digit(ch, None) is not None
    up, low = ord(one_case(ch, True)), ord(one_case(ch, False))
    if unit:
        # a CodeUnit keeps itself where the mapping leaves 16 bits
        up, low = (up if up < 0x10000 else c), (low if low < 0x10000 else c)

    def b(x):
        return "true" if x else "false"
    want.append("%s %d %s %s %s %d %d" % (label, c, b(letter), b(digit), b(letter or digit), up, low))
    want.append("%s %s" % (label, "U+0000 cannot be stored in a String" if c == 0 else "[%s]" % text_out(ch)))


def random_case(rng, label, out, want):
    """Random draws from bounds: every draw lies within them (the sequence
    comes from the clock, so only the range is fixed); bounds the wrong way
    round are refused."""
    wide = rng.random() < 0.5
    bits = 64 if wide else 32
    lo, hi = random_integer(rng, bits), random_integer(rng, bits)
    if rng.random() < 0.3:
        lo, hi = rng.choice([(-2**(bits - 1), 2**(bits - 1) - 1), (0, 0), (5, 6), (-1, 0), (2**(bits - 1) - 2, 2**(bits - 1) - 1),
                             (-2**(bits - 1), -2**(bits - 1) + 1), (0, 2**32), (-2**31, 2**31)])
        lo, hi = w(lo, bits), w(hi, bits)
    name, suffix = ("randLong", "L") if wide else ("randInt", "")
    out.append("try:")
    out.append("    ok_%s = true" % label)
    out.append("    for i_%s = 1 to 40:" % label)
    out.append("        d_%s = Random.%s(%d%s, %d%s)" % (label, name, lo, suffix, hi, suffix))
    out.append("        if d_%s < %d%s or d_%s > %d%s:" % (label, lo, suffix, label, hi, suffix))
    out.append("            ok_%s = false" % label)
    out.append("    print(\"%s in range\", ok_%s)" % (label, label))
    out.append("catch e as ValueException:")
    out.append("    print(\"%s ValueException\", e.message)" % label)
    want.append("%s %s" % (label, "in range true" if lo <= hi else "ValueException max must be >= min"))


# ---------------------------------------------------------------- formats

def c_text(fmt, *args):
    # python's printf-style operator writes what the C runtime writes for
    # these conversions of finite values, infinities and a NaN.
    return fmt % args


def fmt_width(width):
    return width if 1 <= width <= 1023 else None


def fmt_int(v, width, zero):
    w_ = fmt_width(width)
    if w_ is None:
        return "%d" % v
    return c_text("%0*d" if zero else "%*d", w_, v)


def fmt_int_base(v, width, zero, base, upper):
    digits = "0123456789ABCDEF" if upper else "0123456789abcdef"
    m, text = abs(v), ""
    while True:
        text = digits[m % base] + text
        m //= base
        if m == 0:
            break
    if v < 0:
        text = "-" + text
    if not zero and base == 16 and width == 2 and len(text.lstrip("-+")) < 2:
        zero = True
    if width > 0 and len(text) < width:
        fill = width - len(text)
        if zero:
            sign = text[0] if text[0] in "-+" else ""
            text = sign + "0" * fill + text[len(sign):]
        else:
            text = " " * fill + text
    return text


def fmt_double(x, width, precision, zero, conv):
    p = precision if 0 <= precision < 100 else 6
    if not math.isfinite(x * 100 if conv == "%" else x):
        # the C runtime pads an infinity and a NaN with blanks, also one
        # that "%" makes of a finite value times 100
        zero = False
    w_ = fmt_width(width)
    if conv == "%":
        if w_ is None:
            return c_text("%.*f%%", p, x * 100)
        return c_text("%0*.*f%%" if zero else "%*.*f%%", w_ - 1, p, x * 100)
    letter = "f" if conv == "F" else conv
    if w_ is None:
        t = c_text("%%.*%s" % letter, p, x)
    else:
        t = c_text(("%%0*.*%s" if zero else "%%*.*%s") % letter, w_, p, x)
    return t.upper() if conv == "F" else t


def fmt_text(t, width, align):
    if width > 0 and len(t) < width:
        d = width - len(t)
        left = {"<": 0, ">": d, "^": d // 2}[align]
        return " " * left + t + " " * (d - left)
    return t


FORMAT_TYPES = {  # integer type: its width in bits, negative for an unsigned type
    "Int": 32, "Long": 64, "UInt": -32, "ULong": -64, "Byte": -8, "Short": 16,
}


def plain_text(ztype, v):
    if ztype in ("Double", "Float"):
        return shown(v)
    if ztype == "Boolean":
        return "true" if v else "false"
    if ztype in ("String", "Char"):
        return v
    return str(v)


def format_case(rng, label, out, want):
    """One value of a declared type through an f-string specifier: an
    optional alignment or zero flag, width, precision and conversion."""
    ztype = rng.choice(["Int", "Long", "UInt", "ULong", "Byte", "Short", "Double", "Double", "Float", "Boolean",
                        "String", "Char"])
    if ztype == "Double":
        v = rng.choice([random_double(rng), rng.uniform(-1000, 1000), rng.choice([0.5, 2.5, -0.125, 1e-5, 123456789.0,
                                                                                   0.256, 3.14159, math.inf, -math.inf,
                                                                                   math.nan, 1e21, -0.0, 1e300,
                                                                                   -1.7976931348623157e308])])
        if math.isnan(v):
            v = math.nan
        decl = "v_%s as Double = %s" % (label, double_literal(v))
    elif ztype == "Float":
        v = to_single(rng.choice([random_double(rng), rng.uniform(-1000, 1000), 0.1, 3.4028234663852886e38, 1e-45]))
        if math.isnan(v):
            v = math.nan
        decl = "v_%s as Float = Float(%s)" % (label, double_literal(v))
    elif ztype == "Boolean":
        v = rng.random() < 0.5
        decl = "v_%s = %s" % (label, "true" if v else "false")
    elif ztype == "String":
        v = "".join(rng.choice("ab é中😀-") for _ in range(rng.randint(0, 6)))
        decl = "v_%s = %s" % (label, zolv_literal(v))
    elif ztype == "Char":
        v = rng.choice("aZ9é中😀 -")
        decl = "v_%s = Char(%d)" % (label, ord(v))
    else:
        bits = FORMAT_TYPES[ztype]
        if bits > 0:
            v = random_integer(rng, bits)
            lit = str(v) + ("L" if bits == 64 else "")
        else:
            v = random_integer(rng, -bits) % 2**(-bits)
            lit = "%s(\"%d\")" % (ztype, v)
        decl = "v_%s as %s = %s" % (label, ztype, lit) if bits > 0 else "v_%s = %s" % (label, lit)
    integer = ztype not in ("Double", "Float", "String", "Char", "Boolean")
    convs = [""]
    if integer or ztype == "Boolean":
        convs += ["d", "x", "X", "b", "o"]
    if integer or ztype in ("Double", "Float", "Boolean"):
        convs += ["e", "E", "f", "F", "g", "G", "%"]
    convs += ["s"]
    conv = rng.choice(convs)
    align = rng.choice(["", "", "<", ">", "^"])
    zero = align == "" and rng.random() < 0.3
    # texts past 256 bytes are formatted twice: wide fields, long fractions
    width = rng.choice([None, None, 1, 2, 3, 5, 8, 12, 20, 300, 1023, 1024])
    precision = rng.choice([None, None, 0, 1, 2, 3, 10, 17, 99, 100])
    if zero and width is None:
        width = rng.choice([2, 5, 9])
    if align and width is None and precision is None:
        width = rng.choice([3, 7])
    spec = align + ("0" if zero else "") + ("" if width is None else str(width)) + \
        ("" if precision is None else "." + str(precision)) + conv
    if spec == "":
        spec = "6"
        width = 6
    W, P = width or 0, -1 if precision is None else precision
    c = conv
    if c == "":
        c = "s" if ztype in ("Char", "String") else "f" if ztype in ("Double", "Float") else "d"
    num = int(v) if ztype == "Boolean" else v
    if c == "d":
        text = fmt_int(num, W, zero)
    elif c in "xXbo":
        text = fmt_int_base(num, W, zero, {"x": 16, "X": 16, "b": 2, "o": 8}[c], c == "X")
    elif c in "eEfFgG%":
        text = fmt_double(float(num), W, P, zero, c)
    else:
        text = fmt_text(plain_text(ztype, v), W, align or "<")
    if c != "s" and align in ("<", "^"):
        # The number without padding of its own, then aligned.
        bare = fmt_int(num, 0, False) if c == "d" else \
            fmt_int_base(num, 0, False, {"x": 16, "X": 16, "b": 2, "o": 8}[c], c == "X") if c in "xXbo" else \
            fmt_double(float(num), 0, P, False, c)
        text = fmt_text(bare, W, align)
    out.append(decl)
    out.append("print(\"%s\", f\"[{v_%s:%s}]\")" % (label, label, spec))
    want.append("%s [%s]" % (label, text))


HEAD = """import zolv.collections
import zolv.io
import zolv.time
import zolv.io.toml
import zolv.math

def ex(x as Double) as String:
    if x != x:
        return "nan"
    if x > 1.7976931348623157e308 or x < -1.7976931348623157e308:
        return str(x)
    return f"{x:.17g}"

def show(label as String, x as Double):
    print(label, x, ex(x))

def showInt(label as String, x as Long):
    print(label, x)

def showLong(label as String, x as Long):
    print(label, x)

def showParts(label as String, t as Long, o as Long):
    print(label, DateTime._year(t, o), DateTime._month(t, o), DateTime._day(t, o), DateTime._hour(t, o), DateTime._minute(t, o), DateTime._second(t, o), DateTime._usecond(t))

def instant(t as Long, u as Long, zone as TimeZone) as DateTime:
    d = DateTime()
    d._epochMillis = t
    d._usecond = u
    d._timeZone = zone
    return d

def sameInstants(label as String, t as Long, u as Long, z as TimeZone, t2 as Long, u2 as Long, z2 as TimeZone):
    a = instant(t, u, z)
    b = instant(t2, u2, z2)
    keys = {a: 1}
    members = HashSet<DateTime>()
    members.add(b)
    print(label, a == b, a != b, b in keys, a in members)

def showD(label as String, x as Double):
    print(label, x, ex(x))

def showV(label as String, x as Object):
    print(label, x)

def esc(s as String) as String:
    b = StringBuilder()
    for c in s:
        k = c.toInt()
        if k == 10:
            b.append("\\\\n")
        elif k == 13:
            b.append("\\\\r")
        else:
            b.append(c)
    return b.toString()

def showPieces(label as String, pieces as ArrayList<String>):
    b = StringBuilder()
    for p in pieces:
        b.append("<" + esc(p) + ">")
    print(label, pieces.size, b.toString())

def readToml(label as String, path as String, expected as String):
    try:
        text = TOML.readText(path)
        print(label, "read", text == expected)
    catch e as TOMLParseException:
        print(label, "TOMLParseException", e.message)
    catch e as IOException:
        print(label, "IOException", e.message)

"""


# The kinds of case and their shares of a script.
AREAS = [(math_case, 0.35), (time_case, 0.2), (toml_case, 0.1), (random_case, 0.014), (char_case, 0.0385),
         (format_case, 0.07), (string_case, 0.1225), (parse_case, 0.105)]


def make_script(rng, first, count):
    out, want = [HEAD], []
    for k in range(count):
        label = "k%d" % (first + k)
        area = rng.random()
        for case, share in AREAS:
            area -= share
            if area < 0 or case is AREAS[-1][0]:
                case(rng, label, out, want)
                break
    return "\n".join(out) + "\n", "\n".join(want) + "\n"


KNOWN_FAULTS = False

if __name__ == "__main__":
    if "--known-faults" in sys.argv:
        sys.argv.remove("--known-faults")
        KNOWN_FAULTS = True
    sys.exit(run_scripts(__doc__.split("\n")[0], "libgen", make_script))
