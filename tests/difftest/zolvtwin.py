"""What a python3 twin of a generated program calls where Zolv's rules are
not python's: 32-bit Int and 64-bit Long arithmetic that wraps, floor
division and remainder with their errors, the texts that print, String()
and f-strings give, indexing and the error types of the runtime.

A twin runs `from zolvtwin import *` and calls these by name. Where the
model does not know what Zolv gives (an Int sum that leaves 32 bits, a
conversion of a huge Double), it raises Unmodelled: the runner drops that
program instead of guessing.
"""
import math
import re
import struct
import unicodedata


class Unmodelled(BaseException):
    """The program left what the model covers; it is not compared. The reason
    is also kept aside, so that a finally block that raises on its way out
    cannot hide it."""

    def __init__(self, reason):
        super().__init__(reason)
        if _left_model[0] is None:
            _left_model[0] = reason


_left_model = [None]


# The error classes a generated program throws or catches, with Zolv's
# hierarchy (lib/zolv/*.zv).
class Exception_(Exception):
    zolv_name = "Exception"

    def __init__(self, message=""):
        super().__init__(message)
        self.message = message


class UncheckedException(Exception_):
    zolv_name = "UncheckedException"


class ValueException(UncheckedException):
    zolv_name = "ValueException"


class ZeroDivisionException(UncheckedException):
    zolv_name = "ZeroDivisionException"


class IndexException(UncheckedException):
    zolv_name = "IndexException"


class KeyException(UncheckedException):
    zolv_name = "KeyException"


class ClassCastException(UncheckedException):
    zolv_name = "ClassCastException"


def zheld_pair(a, b):
    """The operands of an operator beside a number held as an Object: both
    evaluated first; a Double held (or beside) makes the operation a Double
    one, else it computes in Long."""
    if isinstance(a, float) or isinstance(b, float):
        return float(a), float(b)
    return a, b


def zheld_long(r):
    """Long() of such an operation: a Double is cut toward zero; one outside
    the Long range (or not finite) is not modelled."""
    if isinstance(r, float):
        if not math.isfinite(r) or not -(2.0 ** 63) < r < 2.0 ** 63:
            raise Unmodelled("Long of a Double outside its range: %r" % r)
        return int(r)
    return w64(r)


def index_message(index, size):
    """IndexException's message: the index as written and the size."""
    return "Index out of bounds: index %d, size %d" % (index, size)


def key_message(key):
    """KeyException's message: the key as a collection shows it, past 80
    characters its first 77 and "..."."""
    text = element_text(key)
    if len(text) > 80:
        text = text[:77] + "..."
    return "Key not found: " + text
DIVISION_MESSAGE = "division by zero"


# ---- integers ---------------------------------------------------------

def w32(x):
    x &= 0xFFFFFFFF
    return x - (1 << 32) if x >= (1 << 31) else x


def w64(x):
    x &= 0xFFFFFFFFFFFFFFFF
    return x - (1 << 64) if x >= (1 << 63) else x


def wrap(x, bits):
    return w32(x) if bits == 32 else w64(x)


def in32(x):
    """An Int value that only the model's wrap would change is unmodelled."""
    if not -(1 << 31) <= x < (1 << 31):
        raise Unmodelled("Int value outside 32 bits: %d" % x)
    return x


def zfloordiv(a, b, bits):
    name = "Int" if bits == 32 else "Long"
    if b == 0:
        raise ZeroDivisionException(DIVISION_MESSAGE)
    if a == -(1 << (bits - 1)) and b == -1:
        raise ValueException(name + " floor division overflow: MIN_VALUE // -1 is not representable")
    return wrap(a // b, bits)


def zmod(a, b, bits):
    if b == 0:
        raise ZeroDivisionException(DIVISION_MESSAGE)
    return wrap(a % b, bits)


def zpow(a, e, bits):
    return wrap(a ** e, bits)


def zneg(a, bits):
    return wrap(-a, bits)


# ---- the narrow, unsigned and Float types ------------------------------

# The integer types: bits and whether signed.
INTEGRAL = {"Byte": (8, False), "SByte": (8, True), "Short": (16, True), "UShort": (16, False),
            "Int": (32, True), "UInt": (32, False), "Long": (64, True), "ULong": (64, False)}
# The common type of two numeric operands is the first of these either has:
# every unsigned type ranks right above its signed twin.
RANKING = ("Double", "Float", "ULong", "Long", "UInt", "Int", "UShort", "Short", "Byte", "SByte")


def zpromote(a, b):
    for t in RANKING:
        if t in (a, b):
            return t
    raise ValueError((a, b))


def zbitwise_type(a, b):
    """The type of a & b, a | b and a ^ b: the wider width, unsigned when
    either side is."""
    if a == b:
        return a
    width = max(INTEGRAL[a][0], INTEGRAL[b][0])
    unsigned = not INTEGRAL[a][1] or not INTEGRAL[b][1]
    return {8: ("Byte", "SByte"), 16: ("UShort", "Short"), 32: ("UInt", "Int"), 64: ("ULong", "Long")}[width][0 if unsigned else 1]


def zw(x, t):
    """x wrapped into the integer type t."""
    n, signed = INTEGRAL[t]
    x &= (1 << n) - 1
    if signed and x >= 1 << (n - 1):
        x -= 1 << n
    return x


def ztyperange(t):
    n, signed = INTEGRAL[t]
    return (-(1 << (n - 1)), (1 << (n - 1)) - 1) if signed else (0, (1 << n) - 1)


def f32(x):
    """A double rounded to single precision (to an infinity past its range)."""
    x = float(x)
    try:
        return struct.unpack("<f", struct.pack("<f", x))[0]
    except OverflowError:
        return math.copysign(math.inf, x)


def znum(op, a, b, t):
    """a op b of two numbers whose common type is t: integers wrap at t's
    width (operands cut to it first); // and % round down and are unsigned
    when t is; Float results are rounded to single precision."""
    if t in ("Float", "Double"):
        if op == "%":
            return zfmod(a, b)
        x = {"+": lambda: float(a) + float(b), "-": lambda: float(a) - float(b), "*": lambda: zmul(float(a), float(b))}[op]()
        return f32(x) if t == "Float" else x
    a, b = zw(a, t), zw(b, t)
    if op in ("//", "%"):
        if b == 0:
            raise ZeroDivisionException(DIVISION_MESSAGE)
        if op == "//" and INTEGRAL[t][1] and a == ztyperange(t)[0] and b == -1:
            raise ValueException(t + " floor division overflow: MIN_VALUE // -1 is not representable")
        return zw(a // b if op == "//" else a % b, t)
    return zw({"+": a + b, "-": a - b, "*": a * b}[op], t)


def zshift(op, a, n, t):
    """a << n and a >> n at t's width (t the left operand's type): a count
    outside [0, width) raises."""
    width = INTEGRAL[t][0]
    if not 0 <= n < width:
        raise ValueException("%s shift count must be in [0, %d] (got %d)" % (t, width - 1, n))
    return zw(a << n if op == "<<" else a >> n, t)


def zcompound(op, cur, value, t):
    """v op= value on a variable of type t: computed on the two 64-bit
    values (// and % unsigned when t is), then wrapped to t's width."""
    if t in ("Float", "Double"):
        x = zfmod(cur, value) if op == "%" else znum(op, cur, value, "Double")
        return f32(x) if t == "Float" else x
    if op == "**":
        # Through doubles, the 64 bits read as signed.
        p = math.pow(float(w64(cur)), float(w64(value)))
        if not abs(p) < 2.0 ** 63:
            raise Unmodelled("**= past the Long range")
        return zw(int(p), t)
    if op in ("<<", ">>"):
        # The count is below the width: a shift at the declared width,
        # arithmetic on the signed types, logical on the unsigned ones.
        return zw(cur << value if op == "<<" else cur >> value, t)
    if op in ("&", "|", "^"):
        return zw({"&": cur & value, "|": cur | value, "^": cur ^ value}[op], t)
    # The value is of t or a small Int literal: computed on the 64-bit
    # values and wrapped, it is what t's own arithmetic gives (//= of the
    # smallest value by -1 raises as // does).
    return znum(op, cur, value, t)


def zconvert(x, t):
    """T(x) of a number: in range or ValueException; a floating value is
    checked before it is cut toward zero (the narrow types up to their ends
    inclusive, Int, UInt, Long and ULong below 2^(n-1) or 2^n)."""
    if t == "Double":
        return float(x)
    if t == "Float":
        return f32(x)
    lo, hi = ztyperange(t)
    if isinstance(x, float):
        if math.isnan(x):
            raise ValueException("Invalid %s value" % t)
        top = hi + 1 if INTEGRAL[t][0] >= 32 else hi
        ok = lo <= x < top if INTEGRAL[t][0] >= 32 else lo <= x <= hi
        if not ok:
            raise ValueException("Invalid %s value" % t)
        return int(x)
    if not lo <= x <= hi:
        raise ValueException("Invalid %s value" % t)
    return x


def zparsenum(s, t):
    """T(s) of a text: blanks before, one sign, decimal digits, in range;
    the unsigned types take no minus sign, not even before a zero."""
    body = s.lstrip(_C_BLANKS)
    if not INTEGRAL[t][1] and body[:1] == "-":
        raise ValueException("Invalid %s value" % t)
    digits = body[1:] if body[:1] in ("+", "-") else body
    if not digits or any(c not in "0123456789" for c in digits):
        raise ValueException("Invalid %s value" % t)
    return zconvert(int(body), t)


# Texts Float(s) reads besides DOUBLE_TEXTS: past the single range (an
# infinity), below it (zero), and the largest Float written short.
FLOAT_TEXTS = {"1e39": math.inf, "-3.5e38": -math.inf, "1e-50": 0.0, "3.4028235e38": 3.4028234663852886e+38,
               "16777217": 16777216.0, "0.1": 0.10000000149011612}


def zparsefloat(s):
    """Float(s) of one of the texts Double(s) reads, rounded, or of FLOAT_TEXTS."""
    if s in FLOAT_TEXTS:
        return FLOAT_TEXTS[s]
    value = DOUBLE_TEXTS[s]
    if value is None:
        raise ValueException("Invalid Float value")
    return f32(value)


# ---- doubles ----------------------------------------------------------

def dbl(x):
    return float(x)


def zlongof(x):
    """Long() of a Double: cut toward zero; one that is not finite or lies
    outside -2^63 <= x < 2^63 raises."""
    if math.isnan(x) or math.isinf(x) or not -2.0 ** 63 <= x < 2.0 ** 63:
        raise ValueException("Invalid Long value")
    return int(x)


def zintof(x):
    """Int() of a Long or a Double: a Double is cut toward zero; a value
    outside -2^31 <= x < 2^31, or a Double that is not finite, raises."""
    if isinstance(x, float) and (math.isnan(x) or math.isinf(x)):
        raise ValueException("Invalid Int value")
    if not -2 ** 31 <= x < 2 ** 31:
        raise ValueException("Invalid Int value")
    return int(x)


_C_BLANKS = " \t\n\v\f\r"


def zparseint(s, bits):
    """Int(s) or Long(s): blanks before, one sign, decimal digits and nothing
    after; the value within the type's range."""
    name = "Int" if bits == 32 else "Long"
    body = s.lstrip(_C_BLANKS)
    if body[:1] in ("+", "-"):
        digits = body[1:]
    else:
        digits = body
    if not digits or any(c not in "0123456789" for c in digits):
        raise ValueException("Invalid %s value" % name)
    value = int(body)
    if not -2 ** (bits - 1) <= value < 2 ** (bits - 1):
        raise ValueException("Invalid %s value" % name)
    return value


# The texts the generator hands to Double(), with the answers the C
# runtime's reading gives them
# (None: refused).
DOUBLE_TEXTS = {"1.5": 1.5, " 2e3": 2000.0, "-0": -0.0, "inf": float("inf"), "-Infinity": float("-inf"),
                ".5": 0.5, "5.": 5.0, "0x1p4": 16.0, "0x10": 16.0, "1e400": None, "abc": None, "1.5 ": None,
                "": None, "+7": 7.0, "1e-3": 0.001, "1_0": None, "-2.5E+2": -250.0, "INF": float("inf")}


def zparsedouble(s):
    """Double(s) of one of the texts above."""
    value = DOUBLE_TEXTS[s]
    if value is None:
        raise ValueException("Invalid Double value")
    return value


def zdiv(a, b):
    b = float(b)
    if b == 0.0:
        raise ZeroDivisionException(DIVISION_MESSAGE)
    return float(a) / b


def _floating_operands(a, b, what):
    # Both operands as floating values, a zero divisor raised; a non-finite
    # dividend or a NaN divisor is outside the model.
    b = float(b)
    if b == 0.0:
        raise ZeroDivisionException(DIVISION_MESSAGE)
    a = float(a)
    if math.isinf(a) or math.isnan(a) or math.isnan(b):
        raise Unmodelled(what + " of a non-finite value")
    return a, b


def zffloordiv(a, b):
    # Floor division with a floating operand: the floor of the exact
    # quotient, a floating value.
    a, b = _floating_operands(a, b, "floor quotient")
    return a // b


def zfmod(a, b):
    a, b = _floating_operands(a, b, "remainder")
    return math.fmod(a, b)


def zmul(a, b):
    return float(a) * float(b)


def zfloor(x):
    # C's floor: a zero (-0.0 included) and the non-finite values are their own floor.
    if math.isinf(x) or math.isnan(x) or x == 0:
        return x
    return float(math.floor(x))


def zsqrt(x):
    return math.sqrt(x)


def double_text(x):
    """Six significant digits as C's %g, ".0" added to a finite integral text."""
    if math.isnan(x):
        raise Unmodelled("NaN text")
    if math.isinf(x):
        return "inf" if x > 0 else "-inf"
    text = "%g" % x
    if not any(c in text for c in ".eE"):
        text += ".0"
    return text


# ---- texts ------------------------------------------------------------

_ESCAPES = {"\b": "\\b", "\t": "\\t", "\n": "\\n", "\f": "\\f", "\r": "\\r", '"': '\\"', "\\": "\\\\"}


def quoted(s):
    return '"' + "".join(_ESCAPES.get(c, c) for c in s) + '"'


def zstr(v):
    """print(v), String(v) and f"{v}" of a value."""
    if v is None:
        return "null"
    if isinstance(v, bool):
        return "true" if v else "false"
    if isinstance(v, int):
        return str(v)
    if isinstance(v, float):
        return double_text(v)
    if isinstance(v, str):
        return v
    if isinstance(v, ZImmutable):
        return "i:[" + ", ".join(element_text(e) for e in v) + "]"
    if isinstance(v, list):
        return "[" + ", ".join(element_text(e) for e in v) + "]"
    if isinstance(v, ZSortedMap):
        return "t:{" + ", ".join(element_text(k) + ": " + element_text(v[k]) for k in sorted(v)) + "}"
    if isinstance(v, dict):
        return "{" + ", ".join(element_text(k) + ": " + element_text(e) for k, e in v.items()) + "}"
    if isinstance(v, ZObject):
        return v.toString()
    raise Unmodelled("text of %r" % type(v))


def element_text(v):
    """A value inside a printed collection: texts quoted and escaped."""
    if isinstance(v, str):
        return quoted(v)
    if isinstance(v, ZObject):
        raise Unmodelled("object inside a printed collection")
    return zstr(v)


class ZRes:
    """The program's Res class: it prints when it opens and when it closes; a
    resource whose label ends in "!" raises KeyException from close."""

    def __init__(self, label):
        self.label = label
        zprint("open " + label)

    def close(self):
        zprint("close " + self.label)
        if self.label.endswith("!"):
            raise KeyException("close failed " + self.label)


def zopen(held, res):
    held.append(res)
    return res


def zclosequiet(held):
    """Closes every resource still open, last opened first, and answers the
    first error their closing raised (None when none did)."""
    first = None
    while held:
        try:
            held.pop().close()
        except Exception_ as error:
            first = first or error
    return first


def zclosefirst(held):
    """Closes every resource still open and raises the first error of it."""
    first = zclosequiet(held)
    if first is not None:
        raise first


def zprint(*values):
    print(" ".join(zstr(v) for v in values))


def zformat(v, spec):
    """A replacement field with a format specification."""
    if isinstance(v, bool):
        raise Unmodelled("format of a Boolean")
    if spec[-1:] in "eEfFgG%" and spec[-1:]:
        # The floating conversions format a Double: an integer is converted.
        v = float(v)
    if isinstance(v, float) and (math.isnan(v) or math.isinf(v)):
        raise Unmodelled("format of a non-finite Double")
    return format(v, spec)


def zconcat(a, b):
    return zsized(zstr(a) + zstr(b))


def zindexfrom(s, needle, start):
    """s.indexOf(needle, start): a negative start is 0; past the end an
    empty needle is found at the end and any other is not."""
    start = max(start, 0)
    if start > len(s):
        return len(s) if needle == "" else -1
    if needle == "":
        return start
    return s.find(needle, start)


def zlastindexfrom(s, needle, start):
    """s.lastIndexOf(needle, start): the last occurrence that starts at or
    before start; a negative start, or one past the last place the needle
    fits, searches from there."""
    n = len(s)
    if needle == "":
        return n if start < 0 or start > n else start
    if n == 0 or n < len(needle):
        return -1
    last = n - len(needle)
    if start < 0 or start > last:
        start = last
    return s.rfind(needle, 0, start + len(needle))


def zreplacefirst(s, old, new):
    return s if old == "" else s.replace(old, new, 1)


def zreplacelast(s, old, new):
    i = s.rfind(old) if old else -1
    return s if i < 0 else s[:i] + new + s[i + len(old):]


def zsliceassign(xs, start, stop, step, has_start, has_stop, source):
    """xs[start:stop:step] = source: as many values as the slice selects
    replace them one by one; otherwise a range of step 1 is replaced whole
    (its stop, clamped, not before its start) and an extended one raises."""
    source = list(source)
    n = len(xs)
    selected = range(*slice(start if has_start else None, stop if has_stop else None, step).indices(n))
    if len(selected) == len(source):
        for i, value in zip(selected, source):
            xs[i] = value
        return
    if step != 1:
        raise ValueException("extended slice assignment requires the same number of values")
    first = min(max(start + n if start < 0 else start, 0), n) if has_start else 0
    last = min(max(stop + n if stop < 0 else stop, 0), n) if has_stop else n
    if last < first:
        raise IndexException("Invalid slice assignment range")
    xs[first:last] = source
    zsized(xs)


def zstrsliceassign(s, start, stop, step, has_start, has_stop, value):
    """s[start:stop:step] = value on a text: the list rule over its characters."""
    chars = list(s)
    zsliceassign(chars, start, stop, step, has_start, has_stop, list(value))
    return zsized("".join(chars))


def zrepeat(s, n):
    return s * n


def zcontains(s, t):
    return t in s


def zsplit(s, sep):
    return s.split(sep)


def ztrim(s):
    if any(c in s for c in "\t\n\r\f\v"):
        raise Unmodelled("trim of other white space")
    return s.strip(" ")


def zcontains(c, x):
    """x in c, with c evaluated first (as its caller's arguments are)."""
    return x in c


def zltrim(s):
    if any(c in s for c in "\t\n\r\f\v"):
        raise Unmodelled("trim of other white space")
    return s.lstrip(" ")


def zrtrim(s):
    if any(c in s for c in "\t\n\r\f\v"):
        raise Unmodelled("trim of other white space")
    return s.rstrip(" ")


def zsetfield(obj, name, value):
    """A store into a field that yields the stored value (a text method that
    writes its result back into a field named bare in a method)."""
    setattr(obj, name, value)
    return value


def one_case(c, upper):
    """The case map of one character: one whose mapping is more than one
    character ("ß" upper-cased) stays as it is."""
    m = c.upper() if upper else c.lower()
    return m if len(m) == 1 else c


def is_letter(c):
    return unicodedata.category(c) in ("Lu", "Ll", "Lt", "Lm", "Lo")


def zupper(s):
    """toUpper maps each character on its own (one_case)."""
    return "".join(one_case(c, True) for c in s)


def zlower(s):
    """toLower, one character at a time as toUpper."""
    return "".join(one_case(c, False) for c in s)


def zcapitalize(s):
    """toCapitalize: every character lower-cased, then the first upper-cased."""
    low = zlower(s)
    return one_case(low[0], True) + low[1:] if low else low


def ztitle(s):
    """toTitle: each character lower-cased; a letter after any character
    that is no letter (or at the start) upper-cased."""
    out, start = [], True
    for c in s:
        c = one_case(c, False)
        if is_letter(c):
            out.append(one_case(c, True) if start else c)
            start = False
        else:
            out.append(c)
            start = True
    return "".join(out)


ACCENTS = {}
for _letters, _plain in (("ÀÁÂÄ", "A"), ("Ç", "C"), ("ÈÉÊË", "E"), ("ÌÍÎÏ", "I"), ("ÒÓÔÖ", "O"), ("ÙÚÛÜ", "U"),
                         ("àáâä", "a"), ("ç", "c"), ("èéêë", "e"), ("ìíîï", "i"), ("òóôö", "o"), ("ùúûü", "u")):
    for _c in _letters:
        ACCENTS[_c] = _plain


def zremoveaccents(s):
    """toRemoveAccents: the accented Latin-1 letters of the table (not Ñ, Ý,
    ÿ ...) by their ASCII letters."""
    return "".join(ACCENTS.get(c, c) for c in s)


def zregex_count(pattern, flags, text):
    """The matches of RegEx(pattern, flags).findAll(text): \w, \d and \s
    are ASCII and only ASCII letters fold."""
    return sum(1 for _ in re.finditer(pattern, text, re.ASCII | (re.IGNORECASE if flags & 1 else 0)))


# ---- collections ------------------------------------------------------

TEXT_LIMIT = 2000
LIST_LIMIT = 300


def zsized(x):
    """Texts and lists that grow past these sizes make the program unmodelled: the
    run stays small (a text doubled in a loop of a loop would not)."""
    if len(x) > (TEXT_LIMIT if isinstance(x, str) else LIST_LIMIT):
        raise Unmodelled("a value grew past its size limit")
    return x


def zadd(xs, v):
    xs.append(v)
    zsized(xs)


def zaddall(xs, ys):
    xs.extend(ys)
    zsized(xs)


def _position(n, i):
    written = i
    if i < 0:
        i += n
    if not 0 <= i < n:
        raise IndexException(index_message(written, n))
    return i


def zidx(xs, i):
    return xs[_position(len(xs), i)]


def zforeach(xs):
    """The elements a for loop over a list visits: its size read once, then
    the element at each index from 0, read when the loop reaches it."""
    n = len(xs)
    for i in range(n):
        yield zidx(xs, i)


def zmapput(m, k, v):
    """m[k] = v with the map and the key evaluated before the value."""
    m[k] = v


def zsetidx(xs, i, v):
    """xs[i] = v: an index equal to the size appends."""
    if i == len(xs):
        xs.append(v)
        return
    xs[_position(len(xs), i)] = v


def zinsert(xs, i, v):
    if not 0 <= i <= len(xs):
        raise IndexException(index_message(i, len(xs)))
    xs.insert(i, v)
    zsized(xs)


def zremoveat(xs, i):
    del xs[_position(len(xs), i)]


def zremove(xs, v):
    if v in xs:
        xs.remove(v)
        return True
    return False


def zindexof(xs, v):
    return xs.index(v) if v in xs else -1


def zlastindexof(xs, v):
    for i in range(len(xs) - 1, -1, -1):
        if xs[i] == v:
            return i
    return -1


def zsort(xs):
    if any(isinstance(v, float) and math.isnan(v) for v in xs):
        raise Unmodelled("sort with NaN")
    xs.sort()


def zsorted(xs):
    ys = list(xs)
    zsort(ys)
    return ys


def zreversed(xs):
    return xs[::-1]


def zreverse(xs):
    xs.reverse()


def zsum_int(xs):
    return in32(sum(xs))


def zsum_long(xs):
    return w64(sum(xs))


def zsum_double(xs):
    total = 0.0
    for v in xs:
        total += v
    return total


def zjoin(xs, sep):
    return sep.join(zstr(v) for v in xs)


def zkey(m, k):
    if k not in m:
        raise KeyException(key_message(k))
    return m[k]


def zcontainsvalue(m, v):
    """Whether an entry's value equals v (lists element by element)."""
    return any(x == v for x in m.values())


def zmapremove(m, k):
    if k in m:
        del m[k]
        return True
    return False


def zsetremove(s, v):
    if v in s:
        s.remove(v)
        return True
    return False


def zsetlist(s):
    """The elements of a set in the order its sorted copy has."""
    return zsorted(list(s))


class ZSortedMap(dict):
    """A SortedMap: its entries in the order of their keys (the keys are ASCII
    texts, whose order is the same by bytes and by characters)."""


class ZImmutable(list):
    """An ImmutableList, as the keys() and values() of a SortedMap give."""


def zsortedkeys(m):
    return ZImmutable(sorted(m))


def zsortedvalues(m):
    return ZImmutable(m[k] for k in sorted(m))


def zkeys(m):
    return zsorted(list(m.keys()))


def zrange(a, b, step):
    """for i = a to b step s: b is included."""
    return range(a, b + (1 if step > 0 else -1), step)


class ZObject:
    """Base of the twins' classes; toString as Zolv's default would be an address."""

    def toString(self):
        raise Unmodelled("default object text")


class Cell:
    """A local that a lambda changes."""

    def __init__(self, value):
        self.value = value

    def post(self, delta, bits):
        old = self.value
        self.value = wrap(old + delta, bits)
        return old

    def pre(self, delta, bits):
        self.value = wrap(self.value + delta, bits)
        return self.value


TWIN_SECONDS = 5
OUTPUT_LIMIT = 200000


def run_twin(code, name="twin"):
    """Run one twin's text; answer (stdout text, uncaught error or None, unmodelled reason or None)."""
    import contextlib, io
    out = io.StringIO()
    scope = {"__name__": "__twin__"}
    error = None
    unmodelled = None
    import signal
    import warnings

    def too_long(signum, frame):
        raise Unmodelled("the twin ran for more than %d s" % TWIN_SECONDS)
    previous = signal.signal(signal.SIGALRM, too_long)
    signal.alarm(TWIN_SECONDS)
    _left_model[0] = None
    with contextlib.redirect_stdout(out), warnings.catch_warnings():
        warnings.simplefilter("ignore")
        try:
            exec(compile(code, name, "exec"), scope)
        except Unmodelled as e:
            unmodelled = str(e)
        except Exception_ as e:
            # An error without a message reaches the top as a failed run's text.
            error = (type(e).zolv_name, e.message or "Script execution failed")
        except RecursionError:
            unmodelled = "recursion"
        except Exception as e:  # a fault of the twin writer
            unmodelled = "twin fault: %s: %s" % (type(e).__name__, e)
        finally:
            signal.alarm(0)
            signal.signal(signal.SIGALRM, previous)
    if _left_model[0] is not None:
        unmodelled = _left_model[0]
    if len(out.getvalue()) > OUTPUT_LIMIT:
        unmodelled = "the twin printed more than %d characters" % OUTPUT_LIMIT
    return out.getvalue(), error, unmodelled
