#!/usr/bin/env python3
"""Random sequences of operations on the library's collections, run by Zolv
scripts against a python model.

Each case builds one collection (an ArrayList, LinkedList, Array or
ImmutableList of Int, Long, Double, String, Boolean, Byte, SByte, Short,
UShort, UInt, ULong (each to the ends of its range), Char, nested lists or
objects of a small script class; a SortedMap, HashMap or HashSet; a Tuple,
a Generator or a StringBuilder) and runs a random sequence of its methods
and operators on it, printing what each answers and the collection after
each change. The model is python's list, dict and set where the rules
agree; where the library's rules are its own it follows them:
  - a negative index is wrapped once (size + index); `add(i, x)` takes no
    negative index; a store at the index equal to the size appends;
    errors say "Index out of bounds: index I, size N" with the index as
    written, and "Key not found: K" with the key as a collection shows it;
  - `indexOf(x, s)` starts at s cut into 0..size, `lastIndexOf(x, s)` at
    the last element when s is negative or past the end;
  - -0.0 equals 0.0 wherever elements are compared; texts sort by code
    point, false before true, null before every text;
  - printed collections quote their texts; a LinkedList prints as "l:[...]",
    an Array as "f:[...]", an ImmutableList (and a map's keys() and
    values()) as "i:[...]", a SortedMap as "t:{...}";
  - a Generator holds range(start, end, step);
  - `addAll(i, items)` of an empty collection inserts nothing and checks
    no index;
  - a slice store of as many values as the slice selects stores them one
    by one; with step 1 and another count it replaces the range between
    the bounds cut into 0..size ("Invalid slice assignment range" when the
    stop lies before the start); with another step it raises "extended
    slice assignment requires the same number of values";
  - a list that holds itself prints its inner occurrence as "[...]", a
    tuple of one element as "(x,)", an empty ArrayListSync as "[]" and a
    full one as "s:[...]", a map's Double keys with the shortest digits that
    read back;
  - collections compare Int 1, Long 1, Double 1.0 and true as equal;
  - a `for` loop reads the list's size once and each element afresh: an
    element appended in the body is not visited, one stored ahead is, and
    after a removal the read past the end raises IndexException;
  - the script's class Ver is keyed by its own `hash` (colliding) and
    `operator==`, ordered by its `operator<`; its note field counts for
    neither;
  - an ImmutableList is built from lists and arrays, and refuses a set
    with "argument 1 of ImmutableList must be a IList";
  - unsigned elements sort and print by their unsigned value; a list of
    Char prints its elements as addresses, so its text is checked through
    `join`, which writes the characters themselves.
A failed step leaves the collection unchanged; the script catches the error
and prints its class and message.

Usage: collectiongen.py --zolvw BIN [--seed N] [--cases N] [--per-script N]
                        [--mode jit|cache|exe|all|mixed] [--keep DIR]
"""

import decimal
import sys

from scriptrunner import run_scripts, zolv_literal
from zolvtwin import index_message, key_message, quoted, w32, zstr

ERRORS = ["IndexException", "KeyException", "TypeError", "ValueException", "NullException", "Exception"]


class Pt:
    """The script's class: compared field by field, never printed inside a list."""

    def __init__(self, x):
        self.x = x

    def __eq__(self, other):
        return isinstance(other, Pt) and other.x == self.x

    def __hash__(self):
        return hash(self.x)


def text(v):
    """print(v) of an element."""
    if isinstance(v, float) and v != v:
        return "nan"
    return zstr(v)


def shown(v):
    """An element inside a printed collection."""
    return quoted(v) if isinstance(v, str) else text(v)


def same(a, b):
    """Two elements equal as the collections compare them: numbers (and
    Booleans) by value, NaN equal to nothing, texts by their characters."""
    if a is None or b is None:
        return a is None and b is None
    if isinstance(a, str) or isinstance(b, str):
        return isinstance(a, str) and isinstance(b, str) and a == b
    if isinstance(a, (bool, int, float)) and isinstance(b, (bool, int, float)):
        return int(a) == b if isinstance(a, bool) else a == (int(b) if isinstance(b, bool) else b)
    return a == b


def sort_key(v):
    if v is None:
        return (0, "")
    if isinstance(v, str):
        return (1, v)
    if isinstance(v, bool):
        return (2, int(v))
    if isinstance(v, float) and v != v:
        return (3, 0)
    return (2, v)


def ambiguous_order(values):
    """Whether sorting may put two elements that differ in print side by side in either order."""
    keyed = sorted(values, key=sort_key)
    return any(sort_key(a) == sort_key(b) and (type(a), text(a)) != (type(b), text(b))
               for a, b in zip(keyed, keyed[1:]))


# ---------------------------------------------------------------- elements

class Elem:
    def __init__(self, name, decl, values, lit, sortable=True, printable=True, listed=None):
        self.name, self.decl, self.values, self.lit = name, decl, values, lit
        self.sortable, self.printable = sortable, printable
        # whether a list of these elements prints them (characters print as addresses there)
        self.listed = printable if listed is None else listed


def double_lit(x):
    if x == 0.0 and str(x).startswith("-"):
        return "-0.0"
    return repr(x)


INT = Elem("Int", "Int", [-3, -1, 0, 1, 2, 3, 5, 7, 9, 2147483647, -2147483647, 11, 13, 20, 31, 42, 64, 100, -100,
                         65536, -65537], str)
LONG = Elem("Long", "Long", [-4, 0, 1, 6, 8, 4294967296, -9223372036854775807, 9223372036854775807],
            lambda v: "%dL" % v)
DOUBLE = Elem("Double", "Double", [0.0, -0.0, 1.5, -2.25, 3.0, 0.1, 1e10, -7.0, 2.5e-8], double_lit)
STRING = Elem("String", "String", ["", "a", "b", "ab", "A", "é", "中", "ß", "😀", "a b", "x\"y", "Z", "a\nb", "t\tab",
                                   "back\\", "k1", "k2", "k10", "éa", "e\u0301", "\u00a0", "zz"],
              zolv_literal)
NSTRING = Elem("String", "String", ["a", "b", "é", None, "", "中"],
               lambda v: "null" if v is None else zolv_literal(v))
BOOL = Elem("Boolean", "Boolean", [True, False], lambda v: "true" if v else "false")
NESTED = Elem("ArrayList<Int>", "ArrayList<Int>", [[], [1], [1, 2], [2], [0, -1], [1, 2, 3]],
              lambda v: "ArrayList<Int>()" if not v else "[" + ", ".join(str(x) for x in v) + "]",
              sortable=False)
PT = Elem("Pt", "Pt", [Pt(0), Pt(1), Pt(2), Pt(3)], lambda v: "Pt(%d)" % v.x, sortable=False,
          printable=False)
NAN = float("nan")


def narrow(name, values):
    return Elem(name, name, values, lambda v: "%s(%d)" % (name, v))


BYTE = narrow("Byte", [0, 1, 7, 127, 128, 200, 255])
SBYTE = narrow("SByte", [-128, -1, 0, 5, 127])
SHORT = narrow("Short", [-32768, -1, 0, 300, 32767])
USHORT = narrow("UShort", [0, 1, 300, 32768, 65535])
UINT = narrow("UInt", [0, 1, 7, 2147483647, 2147483648, 4294967295])
ULONG = Elem("ULong", "ULong", [0, 1, 42, 9223372036854775807, 9223372036854775808, 18446744073709551615],
             lambda v: "%dul" % v)
CHAR = Elem("Char", "Char", ["a", "b", "Z", "é", "中", "😀", "\"", "\\", "\t"],
            lambda v: {"\"": "'\"'", "\\": "'\\\\'", "\t": "'\\t'"}.get(v, "'" + v + "'"), listed=False)
NARROW = (BYTE, SBYTE, SHORT, USHORT, UINT, ULONG, CHAR)


def object_lit(v):
    if isinstance(v, bool):
        return "true" if v else "false"
    if isinstance(v, int):
        return ("%dL" % v) if abs(v) > 2147483647 else str(v)
    if isinstance(v, float):
        return "Double(\"nan\")" if v != v else double_lit(v)
    return NSTRING.lit(v)


NDOUBLE = Elem("Double", "Double", [1.5, -2.25, NAN, 0.0, -0.0, 3.0, NAN, 1e300], object_lit)
OBJECT = Elem("Object", "Object", [1, 2, 1.0, 2.5, -0.0, "a", "1", "é", None, True, False, 9007199254740993,
                                   9007199254740992.0, 0, "", -3], object_lit)
# numbers of several classes, no two of them of one value
NUMBERS = Elem("Object", "Object", [3, 2.5, 9007199254740993, 9007199254740992.0, -1, 7, 1e300, -0.5, 42, -2147483647,
                                    4294967296, 0.25, -9223372036854775807, 11, 6.0, -100],
               object_lit)
LIST_ELEMS = [INT, INT, LONG, DOUBLE, DOUBLE, NDOUBLE, STRING, STRING, NSTRING, BOOL, NESTED, PT, OBJECT, OBJECT,
              NUMBERS, NUMBERS, NARROW, NARROW, NARROW]  # NARROW: one of the narrow kinds

PREFIX = {"ArrayList": "", "LinkedList": "l:", "Array": "f:", "ImmutableList": "i:", "ArrayListSync": "s:",
          "LinkedListSync": "ls:", "Generator": ""}
GROWING = ("ArrayList", "LinkedList", "ArrayListSync", "LinkedListSync")


class Case:
    """One case: Zolv statements inside a function and the lines they print."""

    def __init__(self, rng, label):
        self.r, self.label = rng, label
        self.src, self.want, self.steps = [], [], 0
        self.names = 0

    def fresh(self, stem):
        self.names += 1
        return "%s%d" % (stem, self.names)

    def line(self, code):
        self.src.append("    " + code)

    def tag(self):
        self.steps += 1
        return "%s.%d" % (self.label, self.steps)

    def show(self, tag, zolv_expr, value):
        self.line("print(%s + \" \" + String(%s))" % (zolv_literal(tag), zolv_expr))
        self.want.append(tag + " " + value)

    def read_at(self, name, values, count):
        """count reads of name[i] over values, with indices past both ends."""
        n = len(values)
        for _ in range(count):
            i = self.r.randint(-n - 1, n)
            j = i + n if i < 0 else i
            tag = self.tag()
            stmt = "print(%s + \" \" + String(%s[%d]))" % (zolv_literal(tag), name, i)
            self.guarded(tag, [stmt], [tag + " " + text(values[j])] if 0 <= j < n
                         else ("IndexException", index_message(i, n)))

    def probe(self, op, kl, k, m, as_set):
        """`in`, a read with a default or `remove` of the key k, written kl, on a map or set modelled by m;
        False for any other op."""
        if op == "in":
            self.show(self.tag(), "%s in m" % kl, "true" if k in m else "false")
        elif op == "read" and not as_set:
            self.show(self.tag(), "m.get(%s, 100)" % kl, str(m.get(k, 100)))
        elif op == "remove":
            self.show(self.tag(), "m.remove(%s)" % kl, "true" if k in m else "false")
            m.pop(k, None)
        else:
            return False
        return True

    def guarded(self, tag, statements, outcome):
        """statements may raise; outcome is (error class, message) or a list of printed lines."""
        self.line("try:")
        for s in statements:
            self.line("    " + s)
        for cls in ERRORS:
            self.line("catch e as %s:" % cls)
            self.line("    print(%s + \" %s \" + e.message)" % (zolv_literal(tag), cls))
        if isinstance(outcome, tuple):
            self.want.append("%s %s %s" % (tag, outcome[0], outcome[1]))
        else:
            self.want.extend(outcome)


# ------------------------------------------------------------------- lists

class ListCase(Case):
    def __init__(self, rng, label):
        super().__init__(rng, label)
        r = self.r
        self.e = r.choice(LIST_ELEMS)
        if isinstance(self.e, tuple):
            self.e = r.choice(self.e)
        self.kind = r.choice(["ArrayList", "ArrayList", "LinkedList", "Array", "ImmutableList", "ArrayListSync",
                              "LinkedListSync"])
        self.xs = [self.val() for _ in range(r.randint(0, 6) if r.random() < 0.8 else r.randint(15, 45))]
        if self.kind in ("Array", "ImmutableList") and not self.xs:
            self.xs = [self.val()]
        if r.random() < 0.08:
            self.kind, self.e = "Generator", INT
            self.range = (r.randint(-5, 5), r.randint(-5, 12), r.choice([1, 2, 3, -1, -2]))
            self.xs = list(range(*self.range))

    def val(self):
        v = self.r.choice(self.e.values)
        return list(v) if isinstance(v, list) else v

    @staticmethod
    def copy(v):
        return list(v) if isinstance(v, list) else v

    def lit(self, values):
        return "[" + ", ".join(self.e.lit(v) for v in values) + "]"

    def typed_lit(self, values):
        """An ArrayList<T> expression of the values."""
        if not values:
            return "ArrayList<%s>()" % self.e.decl
        return self.lit(values)

    def listtext(self, values, kind=None):
        kind = kind or self.kind
        prefix = "" if kind == "ArrayListSync" and not values else PREFIX[kind]
        return prefix + "[" + ", ".join(shown(v) for v in values) + "]"

    def build(self):
        d, xs = self.e.decl, self.xs
        if self.kind == "ArrayList":
            self.line("xs as ArrayList<%s> = %s" % (d, self.typed_lit(xs)))
        elif self.kind in GROWING:
            self.line("xs = %s<%s>()" % (self.kind, d))
            if xs:
                self.line("xs.addAll(%s)" % self.typed_lit(xs))
        elif self.kind == "Array":
            self.line("xs as %s[] = %s" % (d, self.lit(xs)))
        elif self.kind == "Generator":
            self.line("xs = Generator<Int>(%d, %d, %d)" % self.range)
        else:
            source = self.r.choice(["list", "list", "linked", "array"])
            if source == "linked":
                self.line("src = LinkedList<%s>()" % d)
                self.line("src.addAll(%s)" % self.typed_lit(xs))
            elif source == "array":
                self.line("src as %s[] = %s" % (d, self.lit(xs)))
            else:
                self.line("src as ArrayList<%s> = %s" % (d, self.typed_lit(xs)))
            self.line("xs = ImmutableList<%s>(src)" % d)

    def show_list(self, tag, expr, values, kind=None):
        """The text of a list expression: its own text, or its elements joined when it prints them as addresses."""
        if self.e.listed:
            self.show(tag, expr, self.listtext(values, kind))
        else:
            self.show(tag, "(%s).join(\"|\")" % expr, "|".join(text(v) for v in values))

    def print_list(self):
        if self.e.printable:
            self.show_list(self.tag(), "xs", self.xs)
        else:
            tag = self.tag()
            self.line("walked = \"\"")
            self.line("for p in xs:")
            self.line("    walked = walked + \"P\" + String(p.x) + \";\"")
            self.line("print(%s + \" \" + String(xs.size) + \" \" + walked)" % zolv_literal(tag))
            self.want.append("%s %d %s" % (tag, len(self.xs), "".join("P%d;" % p.x for p in self.xs)))

    def index_of(self, v, start):
        n = len(self.xs)
        for i in range(max(0, min(start, n)), n):
            if same(v, self.xs[i]):
                return i
        return -1

    def count(self, v):
        return sum(1 for x in self.xs if same(v, x))

    def last_index_of(self, v, start):
        n = len(self.xs)
        s = n - 1 if start < 0 or start >= n else start
        for i in range(s, -1, -1):
            if same(v, self.xs[i]):
                return i
        return -1

    def step(self):
        r, xs, e = self.r, self.xs, self.e
        n = len(xs)
        mutable = self.kind in GROWING or self.kind == "Generator"
        ops = ["index", "indexOf", "lastIndexOf", "count", "in", "size", "iterate"]
        if mutable:
            ops += ["add", "add", "addAt", "removeAt", "remove", "store", "clear", "plusEq", "reverse"]
            ops += ["slice", "slice", "plus", "times", "equal", "reverseNew"]
        if self.kind == "Array":
            ops += ["store", "reverse", "equal", "plus", "reverseNew"]
        if e.sortable:
            ops += ["sortNew"] + (["sort"] if self.kind != "ImmutableList" else [])
        if e in (INT, STRING, LONG, DOUBLE, BOOL, PT) + NARROW:
            ops.append("join")
        if e in (INT, STRING, LONG, DOUBLE, BOOL, NESTED) + NARROW and self.kind != "Array":
            ops.append("crossEqual")
        if mutable:
            ops += ["sliceStore", "addAllSelf", "addAllAt"]
            if e.printable and self.kind != "Generator":
                ops.append("loopChange")
            if e in (INT, STRING, DOUBLE):
                ops.append("compound")
            if e is NESTED:
                ops += ["alias", "alias"]
        op = r.choice(ops)
        v = self.val()
        if op == "add":
            self.line("xs.add(%s)" % e.lit(v))
            xs.append(v)
            self.print_list()
        elif op == "addAt":
            i = r.randint(-2, n + 2)
            tag = self.tag()
            if 0 <= i <= n:
                xs.insert(i, v)
                self.guarded(tag, ["xs.add(%d, %s)" % (i, e.lit(v))], [])
            else:
                self.guarded(tag, ["xs.add(%d, %s)" % (i, e.lit(v))], ("IndexException", index_message(i, n)))
            self.print_list()
        elif op == "removeAt":
            i = r.randint(-n - 2, n + 1)
            j = i + n if i < 0 else i
            tag = self.tag()
            if 0 <= j < n:
                del xs[j]
                self.guarded(tag, ["xs.removeAt(%d)" % i], [])
            else:
                self.guarded(tag, ["xs.removeAt(%d)" % i], ("IndexException", index_message(i, n)))
            self.print_list()
        elif op == "remove":
            at = self.index_of(v, 0)
            found = at >= 0
            if found:
                del xs[at]
            self.show(self.tag(), "xs.remove(%s)" % e.lit(v), "true" if found else "false")
            self.print_list()
        elif op == "index":
            i = r.randint(-n - 2, n + 1)
            j = i + n if i < 0 else i
            tag = self.tag()
            if e.printable:
                stmt = "print(%s + \" \" + String(xs[%d]))" % (zolv_literal(tag), i)
                good = [tag + " " + (text(xs[j]) if 0 <= j < n else "")]
            else:
                stmt = "print(%s + \" \" + String(xs[%d].x))" % (zolv_literal(tag), i)
                good = [tag + " " + (str(xs[j].x) if 0 <= j < n else "")]
            self.guarded(tag, [stmt], good if 0 <= j < n else ("IndexException", index_message(i, n)))
        elif op == "store":
            i = r.randint(-n - 2, n + 1)
            j = i + n if i < 0 else i
            tag = self.tag()
            stmt = "xs[%d] = %s" % (i, e.lit(v))
            if 0 <= j < n:
                xs[j] = v
                self.guarded(tag, [stmt], [])
            elif i == n and self.kind != "Array":
                xs.append(v)
                self.guarded(tag, [stmt], [])
            else:
                self.guarded(tag, [stmt], ("IndexException", index_message(i, n)))
            self.print_list()
        elif op == "indexOf":
            if r.random() < 0.5:
                self.show(self.tag(), "xs.indexOf(%s)" % e.lit(v), str(self.index_of(v, 0)))
            else:
                s = r.randint(-3, n + 2)
                self.show(self.tag(), "xs.indexOf(%s, %d)" % (e.lit(v), s), str(self.index_of(v, s)))
        elif op == "lastIndexOf":
            if r.random() < 0.5:
                self.show(self.tag(), "xs.lastIndexOf(%s)" % e.lit(v), str(self.last_index_of(v, -1)))
            else:
                s = r.randint(-3, n + 2)
                self.show(self.tag(), "xs.lastIndexOf(%s, %d)" % (e.lit(v), s), str(self.last_index_of(v, s)))
        elif op == "count":
            self.show(self.tag(), "xs.count(%s)" % e.lit(v), str(self.count(v)))
        elif op == "in":
            self.show(self.tag(), "%s in xs" % e.lit(v), "true" if self.count(v) else "false")
        elif op == "size":
            self.show(self.tag(), "xs.size", str(n))
        elif op == "iterate":
            tag = self.tag()
            self.line("walked = \"\"")
            self.line("for x in xs:")
            if e.printable:
                self.line("    walked = walked + String(x) + \";\"")
                self.want.append(tag + " " + "".join(text(x) + ";" for x in xs))
            else:
                self.line("    walked = walked + String(x.x) + \";\"")
                self.want.append(tag + " " + "".join(str(x.x) + ";" for x in xs))
            self.line("print(%s + \" \" + walked)" % zolv_literal(tag))
        elif op == "clear":
            self.line("xs.clear()")
            xs.clear()
            self.print_list()
        elif op == "plusEq":
            ys = [self.val() for _ in range(r.randint(0, 3))]
            self.line("xs += %s" % self.typed_lit(ys))
            xs.extend(ys)
            self.print_list()
        elif op == "reverse":
            self.line("xs.reverse()")
            xs.reverse()
            self.print_list()
        elif op == "reverseNew":
            if e.printable:
                self.show_list(self.tag(), "xs.reverseNew()", xs[::-1])
            else:
                self.show(self.tag(), "xs.reverseNew().size", str(n))
        elif op == "sort":
            if ambiguous_order(xs):
                return
            self.line("xs.sort()")
            xs.sort(key=sort_key)
            self.print_list()
        elif op == "sortNew":
            if ambiguous_order(xs):
                return
            self.show_list(self.tag(), "xs.sortNew()", sorted(xs, key=sort_key))
            self.print_list()
        elif op == "join":
            if None in xs:
                return
            self.show(self.tag(), "xs.join(\"|\")", "|".join(("P%d" % x.x) if isinstance(x, Pt) else text(x)
                                                              for x in xs))
        elif op == "crossEqual":
            ys = list(xs)
            if ys and r.random() < 0.4:
                ys[r.randrange(len(ys))] = self.val()
            y = self.fresh("ys")
            other = r.choice([k for k in GROWING + ("ImmutableList",) if k != self.kind])
            if other == "ImmutableList":
                self.line("%s = ImmutableList<%s>(%s)" % (y, e.decl, self.typed_lit(ys)))
            else:
                self.line("%s = %s<%s>()" % (y, other, e.decl))
                self.line("%s.addAll(%s)" % (y, self.typed_lit(ys)))
            eq = len(xs) == len(ys) and all(same(a, b) for a, b in zip(xs, ys))
            self.show(self.tag(), "xs == " + y, "true" if eq else "false")
            if eq:
                self.show(self.tag(), "xs.hash() == %s.hash()" % y, "true")
        elif op == "sliceStore":
            a = r.choice([None, r.randint(-7, 7)])
            b = r.choice([None, r.randint(-7, 7)])
            c = r.choice([None, None, None, 1, -1, 2, -2])
            ys = [self.val() for _ in range(r.randint(0, 3))]
            sel = list(range(n))[slice(a, b, c)]
            if r.random() < 0.4:
                ys = [self.val() for _ in sel]
            s_ = (str(a) if a is not None else "") + ":" + (str(b) if b is not None else "")
            if c is not None:
                s_ += ":" + str(c)
            tag = self.tag()
            stmt = "xs[%s] = %s" % (s_, self.typed_lit(ys))
            outcome = []
            if len(sel) == len(ys):
                for i, y in zip(sel, ys):
                    xs[i] = y
            elif c is None or c == 1:
                lo = 0 if a is None else (a + n if a < 0 else a)
                hi = n if b is None else (b + n if b < 0 else b)
                lo, hi = max(0, min(lo, n)), max(0, min(hi, n))
                if hi < lo:
                    outcome = ("IndexException", "Invalid slice assignment range")
                else:
                    xs[lo:hi] = ys
            else:
                outcome = ("ValueException", "extended slice assignment requires the same number of values")
            self.guarded(tag, [stmt], outcome)
            self.print_list()
        elif op == "addAllAt":
            i = r.randint(-1, n + 1)
            ys = [self.val() for _ in range(r.randint(0, 3))]
            src = r.choice(["list", "array", "linked"])
            y = self.fresh("ys")
            if src == "array" and ys:
                self.line("%s as %s[] = %s" % (y, e.decl, self.lit(ys)))
            elif src == "linked":
                self.line("%s = LinkedList<%s>()" % (y, e.decl))
                self.line("%s.addAll(%s)" % (y, self.typed_lit(ys)))
            else:
                self.line("%s as ArrayList<%s> = %s" % (y, e.decl, self.typed_lit(ys)))
            tag = self.tag()
            if 0 <= i <= n or not ys:
                # an empty source inserts nothing and checks no index
                xs[i:i] = ys
                self.guarded(tag, ["xs.addAll(%d, %s)" % (i, y)], [])
            else:
                self.guarded(tag, ["xs.addAll(%d, %s)" % (i, y)], ("IndexException", index_message(i, n)))
            self.print_list()
        elif op == "addAllSelf":
            if r.random() < 0.5:
                self.line("xs.addAll(xs)")
            else:
                self.line("xs += xs")
            xs.extend(list(xs))
            self.print_list()
        elif op == "compound":
            i = r.randint(-n - 1, n)
            j = i + n if i < 0 else i
            tag = self.tag()
            stmt = "xs[%d] += %s" % (i, e.lit(v))
            if 0 <= j < n:
                xs[j] = w32(xs[j] + v) if e is INT else xs[j] + v
                self.guarded(tag, [stmt], [])
            else:
                self.guarded(tag, [stmt], ("IndexException", index_message(i, n)))
            self.print_list()
        elif op == "loopChange":
            # the loop reads the size once and each element afresh: appends are not visited, a store
            # ahead is seen, and a removal leaves the loop reading past the end
            action = r.choice(["add", "store", "remove"])
            j = r.randint(0, max(0, n - 1))
            body = {"add": "xs.add(%s)" % e.lit(v),
                    "store": "if %d < xs.size:\n                xs[%d] = %s" % (j, j, e.lit(v)),
                    "remove": "if xs.size > 0:\n                xs.removeAt(0)"}[action]
            tag = self.tag()
            self.line("walked = \"\"")
            self.line("try:")
            self.line("    for x in xs:")
            self.line("        " + body)
            self.line("        walked = walked + String(x) + \";\"")
            self.line("catch e as IndexException:")
            self.line("    walked = walked + e.message")
            self.line("print(%s + \" \" + walked)" % zolv_literal(tag))
            walked = ""
            for i in range(n):
                if i >= len(xs):
                    walked += index_message(i, len(xs))
                    break
                x = xs[i]
                # the body makes a new element each time round
                if action == "add":
                    xs.append(self.copy(v))
                elif action == "store" and j < len(xs):
                    xs[j] = self.copy(v)
                elif action == "remove" and xs:
                    del xs[0]
                walked += text(x) + ";"
            self.want.append(tag + " " + walked)
            self.print_list()
        elif op == "alias":
            if not n:
                return
            j = r.randrange(n)
            y = self.fresh("inner")
            self.line("%s = xs[%d]" % (y, j))
            k = r.randint(-3, 3)
            self.line("%s.add(%d)" % (y, k))
            xs[j].append(k)
            self.print_list()
        elif op == "slice":
            a = r.choice([None, r.randint(-8, 8)])
            b = r.choice([None, r.randint(-8, 8)])
            c = r.choice([None, None, -1, 2, -2, 3])
            s = (str(a) if a is not None else "") + ":" + (str(b) if b is not None else "")
            if c is not None:
                s += ":" + str(c)
            got = xs[slice(a, b, c)]
            if e.printable:
                self.show_list(self.tag(), "xs[%s]" % s, got)
            else:
                self.show(self.tag(), "xs[%s].size" % s, str(len(got)))
        elif op == "plus":
            ys = [self.val() for _ in range(r.randint(0, 3))]
            y = self.fresh("ys")
            if self.kind == "Array":
                if not ys:
                    ys = [self.val()]
                self.line("%s as %s[] = %s" % (y, e.decl, self.lit(ys)))
            else:
                self.line("%s as ArrayList<%s> = %s" % (y, e.decl, self.typed_lit(ys)))
            if e.printable:
                self.show_list(self.tag(), "xs + " + y, xs + ys)
            else:
                self.show(self.tag(), "(xs + %s).size" % y, str(len(xs + ys)))
        elif op == "times":
            k = r.randint(-1, 3)
            if e.printable:
                self.show_list(self.tag(), "xs * %d" % k, xs * k)
            else:
                self.show(self.tag(), "(xs * %d).size" % k, str(len(xs * k)))
        elif op == "equal":
            if e in (NDOUBLE, OBJECT):
                return
            ys = list(xs)
            if ys and r.random() < 0.5:
                ys[r.randrange(len(ys))] = self.val()
            y = self.fresh("ys")
            if self.kind == "Array":
                if not ys:
                    return
                self.line("%s as %s[] = %s" % (y, e.decl, self.lit(ys)))
            elif self.kind not in ("ArrayList", "Generator"):
                self.line("%s = %s<%s>()" % (y, self.kind, e.decl))
                self.line("%s.addAll(%s)" % (y, self.typed_lit(ys)))
            else:
                self.line("%s as ArrayList<%s> = %s" % (y, e.decl, self.typed_lit(ys)))
            self.show(self.tag(), "xs == " + y, "true" if xs == ys else "false")
            self.show(self.tag(), "xs != " + y, "false" if xs == ys else "true")
            if xs == ys:
                self.show(self.tag(), "xs.hash() == %s.hash()" % y, "true")

    def make(self):
        self.build()
        self.print_list()
        for _ in range(self.r.randint(3, 10)):
            self.step()


# -------------------------------------------------------------------- maps

def shortest_double(x):
    """A Double map key as a map shows it: the shortest digits that read back."""
    if x != x:
        return "nan"
    if x in (float("inf"), float("-inf")):
        return "inf" if x > 0 else "-inf"
    if x == 0.0:
        return "-0.0" if str(x).startswith("-") else "0.0"
    d = decimal.Decimal(repr(x))
    digits = "".join(map(str, d.as_tuple().digits)).strip("0") or "0"
    xexp = d.adjusted()
    sign = "-" if x < 0 else ""
    if -4 <= xexp < 6:
        t = format(abs(d), "f")
        if "." in t:
            t = t.rstrip("0").rstrip(".")
    else:
        t = digits[0] + ("." + digits[1:] if len(digits) > 1 else "") + "e" + ("-" if xexp < 0 else "+") + "%02d" % abs(xexp)
    t = sign + t
    if not any(c in t for c in ".eE"):
        t += ".0"
    return t


DKEY = Elem("Double", "Double", [0.1, 0.30000000000000004, 1234567.0, 1e20, 2.5e-8, 100.0, -7.5, 0.0001, 1e-05,
                                 123456.0, 3.0, -1e100], double_lit)
KEYS = [INT, LONG, DOUBLE, DKEY, STRING, BOOL, BYTE, SBYTE, SHORT, USHORT, UINT, ULONG]
MAP_VALUES = [INT, STRING, NSTRING, DOUBLE, NESTED, ULONG, BYTE]


class MapCase(Case):
    def __init__(self, rng, label):
        super().__init__(rng, label)
        r = self.r
        self.k = r.choice(KEYS)
        self.v = r.choice(MAP_VALUES)
        self.sorted = r.random() < 0.6
        self.sync = r.random() < 0.25
        self.m = {}
        for _ in range(r.randint(0, 5) if r.random() < 0.8 else r.randint(10, 40)):
            self.m[self.key()] = self.value()

    def key(self):
        k = self.r.choice(self.k.values)
        return 0.0 if k == 0.0 and self.k is DOUBLE else k

    def value(self):
        v = self.r.choice(self.v.values)
        return list(v) if isinstance(v, list) else v

    def build(self):
        cls = ("SortedMap" if self.sorted else "HashMap") + ("Sync" if self.sync else "")
        t = "%s<%s, %s>" % (cls, self.k.decl, self.v.decl)
        if not self.m:
            self.line("m = %s()" % t)
        else:
            body = ", ".join("%s: %s" % (self.k.lit(k), self.v.lit(v)) for k, v in self.m.items())
            marker = ("t" if self.sorted else "") + ("s" if self.sync else "")
            self.line("m as %s = %s{%s}" % (t, marker + ":" if marker else "", body))

    def ordered(self):
        return sorted(self.m, key=sort_key)

    def keytext(self, k):
        return shortest_double(k) if isinstance(k, float) else shown(k)

    def print_map(self):
        tag = self.tag()
        if self.sorted:
            self.show(tag, "m", ("ts:{" if self.sync else "t:{") + ", ".join(self.keytext(k) + ": " + shown(self.m[k]) for k in self.ordered()) + "}")
        else:
            self.line("ks = ArrayList<%s>()" % self.k.decl)
            self.line("ks.addAll(m.keys())")
            self.line("ks.sort()")
            self.line("shown = \"\"")
            self.line("for k in ks:")
            self.line("    shown = shown + String(k) + \"=\" + String(m[k]) + \";\"")
            self.line("print(%s + \" \" + String(m.size) + \" \" + shown)" % zolv_literal(tag))
            self.want.append("%s %d %s" % (tag, len(self.m), "".join(
                text(k) + "=" + text(self.m[k]) + ";" for k in self.ordered())))
            if len(self.m) == 1:
                k = self.ordered()[0]
                self.show(self.tag(), "m", ("s:{" if self.sync else "{") + self.keytext(k) + ": " + shown(self.m[k]) + "}")

    def step(self):
        r, m = self.r, self.m
        ops = ["store", "store", "read", "get", "remove", "in", "containsValue", "size", "clear", "keys", "values",
               "iterate"]
        if self.v is NESTED:
            ops += ["grow", "grow"]
        op = r.choice(ops)
        k, v = self.key(), self.value()
        kl, vl = self.k.lit(k), self.v.lit(v)
        if op == "store":
            self.line("m[%s] = %s" % (kl, vl))
            m[k] = v
            self.print_map()
        elif op == "read":
            tag = self.tag()
            if self.v is NSTRING:
                return
            stmt = "print(%s + \" \" + String(m[%s]))" % (zolv_literal(tag), kl)
            self.guarded(tag, [stmt], [tag + " " + text(m[k])] if k in m else ("KeyException", key_message(k)))
        elif op == "get":
            if self.v is NSTRING:
                return
            d = self.value()
            self.show(self.tag(), "m.get(%s, %s)" % (kl, self.v.lit(d)), text(m.get(k, d)))
        elif op == "remove":
            self.show(self.tag(), "m.remove(%s)" % kl, "true" if k in m else "false")
            m.pop(k, None)
            self.print_map()
        elif op == "in":
            self.show(self.tag(), "%s in m" % kl, "true" if k in m else "false")
        elif op == "containsValue":
            self.show(self.tag(), "m.containsValue(%s)" % vl,
                      "true" if any(same(v, x) for x in m.values()) else "false")
        elif op == "size":
            self.show(self.tag(), "m.size", str(len(m)))
        elif op == "grow":
            x = r.randint(-3, 3)
            tag = self.tag()
            if k in m:
                m[k].append(x)
                self.guarded(tag, ["m[%s].add(%d)" % (kl, x)], [])
            else:
                self.guarded(tag, ["m[%s].add(%d)" % (kl, x)], ("KeyException", key_message(k)))
            self.print_map()
        elif op == "clear":
            self.line("m.clear()")
            m.clear()
            self.print_map()
        elif op == "keys" and self.sorted:
            self.show(self.tag(), "m.keys()", "i:[" + ", ".join(shown(k) for k in self.ordered()) + "]")
        elif op == "values" and self.sorted:
            self.show(self.tag(), "m.values()", "i:[" + ", ".join(shown(m[k]) for k in self.ordered()) + "]")
        elif op == "iterate" and self.sorted:
            tag = self.tag()
            self.line("walked = \"\"")
            self.line("for k in m:")
            self.line("    walked = walked + String(k) + \";\"")
            self.line("print(%s + \" \" + walked)" % zolv_literal(tag))
            self.want.append(tag + " " + "".join(text(k) + ";" for k in self.ordered()))

    def make(self):
        self.build()
        self.print_map()
        for _ in range(self.r.randint(3, 10)):
            self.step()


class SetCase(Case):
    def __init__(self, rng, label):
        super().__init__(rng, label)
        self.e = self.r.choice([INT, LONG, STRING, DOUBLE, INT, STRING, BYTE, SBYTE, SHORT, USHORT, UINT, ULONG])
        self.sync = self.r.random() < 0.25
        self.s = []
        for _ in range(self.r.randint(0, 5) if self.r.random() < 0.8 else self.r.randint(10, 40)):
            self.addv(self.key())

    def key(self):
        k = self.r.choice(self.e.values)
        return 0.0 if k == 0.0 and self.e is DOUBLE else k

    def addv(self, v):
        if v not in self.s:
            self.s.append(v)

    def print_set(self):
        tag = self.tag()
        self.line("items = ArrayList<%s>()" % self.e.decl)
        self.line("items.addAll(s)")
        self.line("items.sort()")
        self.line("print(%s + \" \" + String(s.size) + \" \" + String(items))" % zolv_literal(tag))
        self.want.append("%s %d [%s]" % (tag, len(self.s), ", ".join(shown(x) for x in sorted(self.s, key=sort_key))))

    def make(self):
        if self.sync:
            self.line("s = HashSetSync<%s>()" % self.e.decl)
            for v in self.s:
                self.line("s.add(%s)" % self.e.lit(v))
        elif self.s:
            self.line("s as HashSet<%s> = {%s}" % (self.e.decl, ", ".join(self.e.lit(v) for v in self.s)))
        else:
            self.line("s = HashSet<%s>()" % self.e.decl)
        self.print_set()
        for _ in range(self.r.randint(3, 8)):
            op = self.r.choice(["add", "add", "remove", "in", "count", "size", "clear", "copy", "frozen"])
            v = self.key()
            if op == "copy":
                # the set's items copied into a list of another kind, then put in order
                kind = self.r.choice(["LinkedList", "ArrayListSync", "ArrayList"])
                tag, cp = self.tag(), self.fresh("cp")
                self.line("%s = %s<%s>()" % (cp, kind, self.e.decl))
                self.line("%s.addAll(s)" % cp)
                self.line("%s.sort()" % cp)
                self.line("print(%s + \" \" + String(%s))" % (zolv_literal(tag), cp))
                items = sorted(self.s, key=sort_key)
                prefix = {"LinkedList": "l:", "ArrayListSync": "s:" if items else "", "ArrayList": ""}[kind]
                self.want.append("%s %s[%s]" % (tag, prefix, ", ".join(shown(x) for x in items)))
            elif op == "frozen":
                # an immutable list is built from lists and arrays only
                tag = self.tag()
                self.guarded(tag, ["f = ImmutableList<%s>(s)" % self.e.decl, "print(f.size)"],
                             ("TypeError", "argument 1 of ImmutableList must be a IList"))
            elif op == "add":
                self.line("s.add(%s)" % self.e.lit(v))
                self.addv(v)
                self.print_set()
            elif op == "remove":
                self.show(self.tag(), "s.remove(%s)" % self.e.lit(v), "true" if v in self.s else "false")
                if v in self.s:
                    self.s.remove(v)
                self.print_set()
            elif op == "in":
                self.show(self.tag(), "%s in s" % self.e.lit(v), "true" if v in self.s else "false")
            elif op == "count":
                self.show(self.tag(), "s.count(%s)" % self.e.lit(v), "1" if v in self.s else "0")
            elif op == "size":
                self.show(self.tag(), "s.size", str(len(self.s)))
            else:
                self.line("s.clear()")
                self.s.clear()
                self.print_set()


# ------------------------------------------------- tuples, ranges, builders

class TupleCase(Case):
    def make(self):
        r = self.r
        items = []
        for _ in range(r.randint(1, 5)):
            e = r.choice([INT, DOUBLE, STRING, BOOL, LONG, NESTED])
            items.append((e, r.choice(e.values)))
        if len(items) == 1:
            self.line("tp = (%s,)" % items[0][0].lit(items[0][1]))
            self.show(self.tag(), "tp", "(" + shown(items[0][1]) + ",)")
        else:
            self.line("tp = (%s)" % ", ".join(e.lit(v) for e, v in items))
            self.show(self.tag(), "tp", "(" + ", ".join(shown(v) for _, v in items) + ")")
        self.show(self.tag(), "tp.size", str(len(items)))
        self.read_at("tp", [v for _, v in items], r.randint(1, 4))


class RangeCase(Case):
    def make(self):
        r = self.r
        a, b, s = r.randint(-6, 6), r.randint(-6, 12), r.choice([1, 1, 2, 3, -1, -2, 5])
        g = list(range(a, b, s))
        self.line("g = Generator(%d, %d, %d)" % (a, b, s))
        self.show(self.tag(), "g", "[" + ", ".join(str(x) for x in g) + "]")
        self.show(self.tag(), "g.size", str(len(g)))
        self.read_at("g", g, r.randint(1, 3))
        tag = self.tag()
        self.line("total = 0")
        self.line("for x in g:")
        self.line("    total = total + x")
        self.line("print(%s + \" \" + String(total))" % zolv_literal(tag))
        self.want.append("%s %d" % (tag, sum(g)))
        if r.random() < 0.5:
            self.show(self.tag(), "%d in g" % a, "true" if a in g else "false")


class BuilderCase(Case):
    def make(self):
        r = self.r
        start = r.choice(["", "hé", "中文", "a", "😀b"])
        if start or r.random() < 0.5:
            self.line("sb = StringBuilder(%s)" % zolv_literal(start))
        else:
            self.line("sb = StringBuilder()")
        acc = start
        for _ in range(r.randint(1, 6)):
            e = r.choice([INT, DOUBLE, STRING, STRING, BOOL, LONG])
            v = r.choice(e.values)
            self.line("sb.append(%s)" % e.lit(v))
            acc += text(v)
            if r.random() < 0.4:
                self.show(self.tag(), "sb.size", str(len(acc)))
        self.show(self.tag(), "sb.toString()", acc)
        self.show(self.tag(), "sb.size", str(len(acc)))
        for _ in range(r.randint(0, 2)):
            i = r.randint(0, len(acc) + 1)
            ch = r.choice(["x", "É", "中", "😀", "ß"])
            tag = self.tag()
            if i < len(acc):
                acc = acc[:i] + ch + acc[i + 1:]
                self.guarded(tag, ["sb[%d] = '%s'" % (i, ch)], [])
            else:
                self.guarded(tag, ["sb[%d] = '%s'" % (i, ch)], ("IndexException", index_message(i, len(acc))))
            self.show(self.tag(), "sb", acc)
        if r.random() < 0.4:
            self.line("sb.append(sb.toString())")
            acc += acc
            self.show(self.tag(), "sb", acc)


OBJECT_KEYS = [1, ("Long", 1), 1.0, "1", True, None, NAN, 0.0, -0.0, 2, ("Long", 2), 2.5, "é", False, 0,
               ("Long", -9223372036854775807), "", Pt(1), Pt(2)]


def key_identity(k):
    """Keys of different classes are never one key; NaNs are one key, and so are 0.0 and -0.0."""
    if isinstance(k, tuple):
        return k
    if k is None:
        return ("null",)
    if isinstance(k, bool):
        return ("Boolean", k)
    if isinstance(k, int):
        return ("Int", k)
    if isinstance(k, float):
        return ("Double", "nan" if k != k else (0.0 if k == 0.0 else k))
    if isinstance(k, Pt):
        return ("Pt", k.x)
    return ("String", k)


def key_lit(k):
    if isinstance(k, tuple):
        return "%dL" % k[1]
    if isinstance(k, Pt):
        return "Pt(%d)" % k.x
    return object_lit(k)


def key_rank(kid):
    """The order of a sorted map's Object keys: Booleans, then integers of every class by value (an Int
    before a Long of the same value), then Doubles (NaN last), then texts."""
    kind = kid[0]
    if kind == "Boolean":
        return (1, int(kid[1]))
    if kind in ("Int", "Long"):
        return (2, kid[1], 0 if kind == "Int" else 1)
    if kind == "Double":
        return (3, 1, 0) if kid[1] == "nan" else (3, 0, kid[1])
    return (4, kid[1].encode("utf-8"))


def key_shown(kid):
    kind, v = kid[0], kid[1]
    if kind == "Double":
        return "nan" if v == "nan" else shortest_double(v)
    if kind == "Boolean":
        return "true" if v else "false"
    if kind == "String":
        return quoted(v)
    return str(v)


class ObjectKeyCase(Case):
    """A HashMap, SortedMap or HashSet of Object keys: every class keeps keys of its own."""

    def make(self):
        r = self.r
        as_set = r.random() < 0.3
        ordered = not as_set and r.random() < 0.4
        m, first = {}, {}
        if as_set:
            self.line("m = HashSet<Object>()")
        elif ordered:
            self.line("m = SortedMap<Object, Int>()")
        else:
            self.line("m = HashMap<Object, Int>()")
        for _ in range(r.randint(4, 14)):
            k = r.choice(OBJECT_KEYS)
            if ordered and isinstance(k, Pt):
                continue
            op = r.choice(["store", "store", "in", "read", "remove", "size"])
            kid, kl = key_identity(k), key_lit(k)
            if op == "store":
                v = r.randint(-9, 9)
                if as_set:
                    self.line("m.add(%s)" % kl)
                    m[kid] = True
                elif k is None:
                    # a map takes no null key; its readers see none
                    self.guarded(self.tag(), ["m[null] = %d" % v], ("NullException", "Map key cannot be null"))
                else:
                    self.line("m[%s] = %d" % (kl, v))
                    # a store replaces the key object too (0.0 by -0.0)
                    first[kid] = k
                    m[kid] = v
                self.show(self.tag(), "m.size", str(len(m)))
            elif not self.probe(op, kl, kid, m, as_set):
                self.show(self.tag(), "m.size", str(len(m)))
            if ordered and op in ("store", "remove"):
                self.show(self.tag(), "m", "t:{" + ", ".join(
                    (shortest_double(first[kid]) if kid[0] == "Double" and kid[1] == 0.0 else key_shown(kid)) + ": " +
                    str(m[kid]) for kid in sorted(m, key=key_rank)) + "}")


class CycleCase(Case):
    """A list or map that holds itself prints its inner occurrence as "[...]"."""

    def make(self):
        r = self.r
        vals = [r.choice(OBJECT.values) for _ in range(r.randint(0, 3))]
        body = ", ".join(object_lit(v) for v in vals)
        self.line("x as ArrayList<Object> = %s" % ("[" + body + "]" if vals else "ArrayList<Object>()"))
        at = r.randint(0, len(vals))
        self.line("x.add(%d, x)" % at)
        parts = [shown(v) for v in vals]
        parts.insert(at, "[...]")
        inner = "[" + ", ".join(parts) + "]"
        self.show(self.tag(), "x", inner)
        self.show(self.tag(), "x.size", str(len(vals) + 1))
        outer = r.choice(["list", "map", "tuple"])
        if outer == "list":
            self.line("y as ArrayList<Object> = [x, 1]")
            self.show(self.tag(), "y", "[" + inner + ", 1]")
        elif outer == "map":
            self.line("y as SortedMap<String, Object> = t:{\"k\": x}")
            self.show(self.tag(), "y", "t:{\"k\": " + inner + "}")
        else:
            self.line("y = (x, \"t\")")
            self.show(self.tag(), "y", "(" + inner + ", \"t\")")


class VerCase(Case):
    """Objects of the script's class Ver as keys of a map or set and as sorted list elements: its own
    operator==, operator< and hash (the major number only, so keys collide) decide, and its note,
    which none of them reads, does not."""

    def ver(self):
        r = self.r
        return (r.randint(0, 3), r.randint(0, 3)), "Ver(%%d, %%d, %s)" % zolv_literal(r.choice(["a", "b", "", "é"]))

    def make(self):
        r = self.r
        if r.random() < 0.3:
            return self.sorting()
        kind = r.choice(["HashMap", "SortedMap", "HashMapSync", "SortedMapSync", "HashSet", "HashSetSync"])
        as_set = kind.startswith("HashSet")
        self.line("m = %s<Ver%s>()" % (kind, "" if as_set else ", Int"))
        m = {}
        for _ in range(r.randint(4, 16)):
            k, form = self.ver()
            kl = form % k
            op = r.choice(["store", "store", "store", "in", "read", "remove", "size"])
            if op == "store":
                v = r.randint(-9, 9)
                self.line("m.add(%s)" % kl if as_set else "m[%s] = %d" % (kl, v))
                m[k] = True if as_set else v
            else:
                self.probe(op, kl, k, m, as_set)
            self.show(self.tag(), "m.size", str(len(m)))
        tag = self.tag()
        if kind.startswith("SortedMap"):
            self.line("walked = \"\"")
            self.line("for k in m.keys():")
            self.line("    walked = walked + String(k.major) + \".\" + String(k.minor) + \"=\" + String(m[k]) + \";\"")
            self.line("print(%s + \" \" + walked)" % zolv_literal(tag))
            self.want.append(tag + " " + "".join("%d.%d=%d;" % (a, b, m[(a, b)]) for a, b in sorted(m)))
        else:
            self.line("total = 0")
            self.line("for k in %s:" % ("m" if as_set else "m.keys()"))
            self.line("    total = total + k.major * 10 + k.minor")
            self.line("print(%s + \" \" + String(total))" % zolv_literal(tag))
            self.want.append(tag + " " + str(sum(a * 10 + b for a, b in m)))

    def sorting(self):
        """A list of distinct versions sorted by the class's operator<."""
        r = self.r
        keys = r.sample([(a, b) for a in range(4) for b in range(4)], r.randint(0, 9))
        kind = r.choice(["ArrayList", "LinkedList", "ArrayListSync", "Array"])
        if kind == "Array" and not keys:
            keys = [(1, 2)]
        forms = [self.ver()[1] % k for k in keys]
        if kind == "Array":
            self.line("xs as Ver[] = [%s]" % ", ".join(forms))
        else:
            self.line("xs = %s<Ver>()" % kind)
            for f in forms:
                self.line("xs.add(%s)" % f)
        show = "    walked = walked + String(v.major) + \".\" + String(v.minor) + \";\""
        tag = self.tag()
        self.line("walked = \"\"")
        self.line("for v in xs.sortNew():")
        self.line(show)
        self.line("print(%s + \" \" + walked)" % zolv_literal(tag))
        self.want.append(tag + " " + "".join("%d.%d;" % k for k in sorted(keys)))
        tag = self.tag()
        self.line("xs.sort()")
        self.line("walked = \"\"")
        self.line("for v in xs:")
        self.line(show)
        self.line("print(%s + \" \" + walked)" % zolv_literal(tag))
        self.want.append(tag + " " + "".join("%d.%d;" % k for k in sorted(keys)))


CASES = [CycleCase, ObjectKeyCase, ObjectKeyCase, VerCase] + [ListCase] * 8 + [MapCase] * 4 + [SetCase] * 2 + [TupleCase, RangeCase, BuilderCase]

SCRIPT_HEAD = '''import zolv.collections

class Pt:
    x as Int
    Pt(x as Int):
        this.x = x
    toString() as String:
        return "P" + String(x)

class Ver:
    major as Int
    minor as Int
    note as String
    Ver(major as Int, minor as Int, note as String):
        this.major = major
        this.minor = minor
        this.note = note
    operator==(o as Ver) as Boolean:
        return major == o.major and minor == o.minor
    operator<(o as Ver) as Boolean:
        return major < o.major or (major == o.major and minor < o.minor)
    hash() as Long:
        return major

'''


def make_script(rng, first, count):
    body, calls, want = [SCRIPT_HEAD], [], []
    for n in range(first, first + count):
        case = rng.choice(CASES)(rng, "c%d" % n)
        case.make()
        body.append("def c%d():\n" % n + "\n".join(case.src) + "\n\n")
        calls.append("c%d()\n" % n)
        want.extend(case.want)
    return "".join(body + calls), "\n".join(want) + "\n"


if __name__ == "__main__":
    sys.exit(run_scripts(__doc__.split("\n")[0], "collections", make_script))
