#!/usr/bin/env python3
"""Random programs of the script's own generic classes, interfaces and
functions against a python model of what they print.

Every script holds a number of cases; each case declares classes of its own
(names carry the case's number) and the statements that use them:
  - holders over every value type (Int, Long, Byte, UInt, ULong, Float,
    Double, Boolean, Char, String, a class of the script, an Int array,
    lists and maps, nested generics such as Pair<Int, String>), their
    toString through String(), f-strings and string concatenation, a
    generic method of the generic class, reflection of the instance's name
    (`Application.type(x).name`, through the class and through Object) and
    of its fields;
  - generic subclasses of generic parents with more type parameters than
    the parent, the parent's fields read and stored through either type,
    overrides called through the parent's type;
  - generic interfaces implemented by generic classes, and bounded generic
    functions over an interface;
  - operators (+ and ==) and hash on generic classes, their instances as
    HashMap and HashSet keys;
  - lambdas capturing a generic field (read when the lambda is made) or a
    generic parameter, and a generic function taking a function value;
  - the default of a field of a type parameter (0, 0.0, false, the Char of
    code 0, null);
  - a generic class of a file beside the script, and a generic subclass of
    it there;
  - a class that names other instances of itself in ways that need only a
    few of them (its arguments swapped, a fixed deeper instance, a parameter
    moved into a list, a generic method naming a deeper instance).
Beside them, for every 100 cases, a script whose classes name ever deeper
instances without end (a pair of pairs, a list of the swapped argument, an
array of a parameter, two classes naming each other): it must be refused
within a minute, at the growing method, with the nesting error.
The expected lines come from the model below: the texts of values follow the
runtime's rules (a Double or Float as %g with six digits and ".0" added to a
whole number, Strings quoted inside collections).

Usage: genericgen.py --zolvw BIN [--seed N] [--cases N] [--per-script N]
                     [--mode jit|cache|exe|all|mixed] [--keep DIR]
"""

import argparse
import math
import os
import random
import shutil
import subprocess
import sys
import tempfile

from scriptrunner import MODES, first_difference, run, zolv_literal


def double_text(v):
    """A Double's or Float's text: %g with six significant digits, ".0" after a whole number."""
    if math.isinf(v):
        return "inf" if v > 0 else "-inf"
    t = "%g" % v
    if "." not in t and "e" not in t and "E" not in t and "n" not in t:
        t += ".0"
    return t


class ValueType:
    """A type argument: its Zolv name, its reflection name, how a random value
    of it is written, how its text reads alone (String(x)) and inside a
    collection (None where the element renders by address), and its default
    as a field's text (None for types whose default is null)."""

    def __init__(self, name, make, text, inner=None, default=None, shown=None):
        self.name = name
        self.make = make
        self.text = text
        self.inner = inner
        self.default = default
        self.shown = shown or name


def quoted(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


WORDS = ["a", "bo", "cat", "dune", "elm", "fig", "gr e", "hé", "x_y", "Zed", "", "q\"t"]


def int_value(r):
    return r.choice([0, 1, -1, 7, -42, 2147483647, -2147483647, r.randint(-100000, 100000)])


def long_value(r):
    return r.choice([0, -1, 9000000000, -9223372036854775807, 9223372036854775807, r.randint(-10**12, 10**12)])


def float_value(r):
    return r.choice([0.5, -0.25, 3.0, 1.75, -10.0, 1024.5, r.randint(-80, 80) / 4.0])


def double_value(r):
    return r.choice([0.1, 2.5, -3.0, 1234567.5, 1e-5, 1e20, 0.3333333333, r.randint(-800, 800) / 8.0])


def make_types():
    t = {}

    def plain(name, lit, gen, text=str, inner=None, default=None, shown=None):
        t[name] = ValueType(name, lambda r: (lambda v: (lit(v), v))(gen(r)), text,
                            inner if inner is not None else text, default, shown)

    plain("Int", lambda v: str(v) if v >= 0 else "(%d)" % v, int_value, default="0")
    plain("Long", lambda v: "%dL" % v if v >= 0 else "(%dL)" % v, long_value, default="0")
    plain("Byte", lambda v: "Byte(%d)" % v, lambda r: r.randint(0, 255), default="0")
    plain("UInt", lambda v: "%du" % v, lambda r: r.choice([0, 4294967295, r.randint(0, 4294967295)]),
          default="0")
    plain("ULong", lambda v: "%dul" % v, lambda r: r.choice([0, 18446744073709551615, r.randint(0, 2**64 - 1)]),
          default="0")
    plain("Float", lambda v: repr(v) + "f" if v >= 0 else "(%rf)" % v, float_value, double_text,
          default="0.0")
    plain("Double", lambda v: repr(v) if v >= 0 else "(%r)" % v, double_value, double_text, default="0.0")
    plain("Boolean", lambda v: "true" if v else "false", lambda r: r.random() < 0.5,
          lambda v: "true" if v else "false", default="false", shown="Bool")
    # A Char in a collection renders by address.
    t["Char"] = ValueType("Char", lambda r: (lambda c: ("'%s'" % c, c))(r.choice("abcxyzé€")), str, None,
                          None)
    t["String"] = ValueType("String", lambda r: (lambda s: (zolv_literal(s), s))(r.choice(WORDS)), str, quoted)
    t["Pt"] = ValueType("Pt", lambda r: (lambda v: ("Pt(%d)" % v, v))(r.randint(-9, 99)),
                        lambda v: "Pt(%d)" % v, None)
    t["ArrayList<Int>"] = ValueType(
        "ArrayList<Int>", lambda r: (lambda l: ("[" + ", ".join(map(str, l)) + "]", l))(
            [r.randint(-50, 50) for _ in range(r.randint(1, 4))]),
        lambda l: "[" + ", ".join(map(str, l)) + "]")
    t["ArrayList<String>"] = ValueType(
        "ArrayList<String>", lambda r: (lambda l: ("[" + ", ".join(map(zolv_literal, l)) + "]", l))(
            [r.choice(WORDS) for _ in range(r.randint(1, 3))]),
        lambda l: "[" + ", ".join(map(quoted, l)) + "]")
    t["HashMap<String, Int>"] = ValueType(
        "HashMap<String, Int>", lambda r: (lambda k, v: ("{%s: %d}" % (zolv_literal(k), v), (k, v)))(
            r.choice(WORDS), r.randint(0, 99)),
        lambda kv: "{%s: %d}" % (quoted(kv[0]), kv[1]))
    t["Pair<Int, String>"] = ValueType(
        "Pair<Int, String>", lambda r: (lambda a, b: ("Pair<Int, String>(%d, %s)" % (a, zolv_literal(b)),
                                                      (a, b)))(r.randint(0, 99), r.choice(WORDS)),
        lambda p: "(%d, %s)" % p, None)
    t["Pair<Pt, Double>"] = ValueType(
        "Pair<Pt, Double>", lambda r: (lambda a, b: ("Pair<Pt, Double>(Pt(%d), %r)" % (a, b), (a, b)))(
            r.randint(0, 9), r.randint(-8, 8) / 2.0),
        lambda p: "(Pt(%d), %s)" % (p[0], double_text(p[1])), None)
    t["Int[]"] = ValueType(
        "Int[]", lambda r: (lambda l: ("ints(%d, %d)" % tuple(l), l))([r.randint(0, 9), r.randint(0, 9)]),
        lambda l: "f:[%d, %d]" % tuple(l))
    return t


TYPES = make_types()
TYPE_NAMES = list(TYPES)
# Types whose values compare by their text in the cases' == methods.
KEY_TYPES = ["Int", "Long", "Byte", "UInt", "ULong", "Boolean", "Char", "String", "Pt", "Double"]

PRELUDE = """import zolv.collections

class Pt:
    x as Int
    Pt(x as Int):
        this.x = x
    toString() as String:
        return "Pt(" + x + ")"

class Pair<A, B>:
    first as A
    second as B
    Pair(first as A, second as B):
        this.first = first
        this.second = second
    swap() as Pair<B, A>:
        return Pair<B, A>(second, first)
    toString() as String:
        return "(" + String(first) + ", " + String(second) + ")"

def ints(a as Int, b as Int) as Int[]:
    r as Int[] = [a, b]
    return r
"""

SHELF = """# A generic class of a file beside the script and a generic subclass of it.
import zolv.collections

class Shelf<T>:
    items as ArrayList<T>
    tag as String
    Shelf(tag as String):
        this.items = ArrayList<T>()
        this.tag = tag
    put(x as T) as Shelf<T>:
        items.add(x)
        return this
    count() as Int:
        return items.size()
    top() as T:
        return items[items.size() - 1]
    label<U>(u as U) as String:
        return tag + ":" + String(u) + ":" + items.size()
    describe() as String:
        return "shelf " + tag

class LabelledShelf<T, L> extends Shelf<T>:
    mark as L
    LabelledShelf(tag as String, mark as L):
        super(tag)
        this.mark = mark
    describe() as String:
        return "labelled " + tag + " " + String(mark)
"""


class Case:
    def __init__(self, k):
        self.k = k
        self.decls = []
        self.stmts = []
        self.want = []

    def out(self, stmt, line):
        self.stmts.append(stmt)
        self.want.append(line)


def pick(r, names=None):
    return TYPES[r.choice(names or TYPE_NAMES)]


def case_holder(r, c):
    k = c.k
    T, U = pick(r), pick(r)
    c.decls.append(f"""class Box{k}<T>:
    item as T
    count as Int
    Box{k}(item as T):
        this.item = item
        this.count = 1
    get() as T:
        return item
    put(x as T):
        item = x
        count += 1
    pairWith<U>(u as U) as Pair<T, U>:
        return Pair<T, U>(item, u)
    toString() as String:
        return "Box{k}(" + String(item) + ")"
""")
    (l1, v1), (l2, v2), (l3, v3) = T.make(r), T.make(r), U.make(r)
    b = f"b{k}"
    c.out(f"{b} = Box{k}<{T.name}>({l1})\nprint({b})", f"Box{k}({T.text(v1)})")
    c.out(f"print(f\"<{{{b}.get()}}> \" + {b}.count)", f"<{T.text(v1)}> 1")
    c.out(f"{b}.put({l2})\nprint(String({b}.get()), {b}.count)", f"{T.text(v2)} 2")
    c.out(f"print({b}.pairWith({l3}))", f"({T.text(v2)}, {U.text(v3)})")
    c.out(f"print({b}.pairWith({l3}).swap().first)", U.text(v3))
    name = f"Box{k}<{T.shown}>"
    c.out(f"print(Application.type({b}).name)", name)
    c.out(f"o{k} as Object = {b}\nprint(Application.type(o{k}).name, o{k}.toString())",
          f"{name} Box{k}({T.text(v2)})")
    c.out(f"print([p.name for p in Application.type({b}).attributes])", '["item", "count"]')
    if T.inner is not None:
        c.out(f"print([{b}.get(), {b}.get()])", "[%s, %s]" % (T.inner(v2), T.inner(v2)))


def case_inherit(r, c):
    k = c.k
    A, B = pick(r), pick(r)
    c.decls.append(f"""class Base{k}<A>:
    a as A
    n as Int
    Base{k}(a as A, n as Int):
        this.a = a
        this.n = n
    describe() as String:
        return "base " + String(a)
    twice() as String:
        return describe() + "|" + describe()

class Sub{k}<A, B> extends Base{k}<A>:
    b as B
    Sub{k}(a as A, b as B, n as Int):
        super(a, n)
        this.b = b
    describe() as String:
        return "sub " + String(a) + "/" + String(b) + "/" + n
""")
    (la, va), (lb, vb), (la2, va2) = A.make(r), B.make(r), A.make(r)
    n = r.randint(-5, 50)
    s = f"s{k}"
    desc = f"sub {A.text(va)}/{B.text(vb)}/{n}"
    c.out(f"{s} = Sub{k}<{A.name}, {B.name}>({la}, {lb}, {n})\nprint(String({s}.a), String({s}.b), {s}.n)",
          f"{A.text(va)} {B.text(vb)} {n}")
    c.out(f"base{k} as Base{k}<{A.name}> = {s}\nprint(base{k}.describe())", desc)
    c.out(f"print(base{k}.twice())", desc + "|" + desc)
    desc2 = f"sub {A.text(va2)}/{B.text(vb)}/{n + 1}"
    c.out(f"base{k}.a = {la2}\nbase{k}.n += 1\nprint({s}.describe())", desc2)
    c.out(f"print(Application.type(base{k}).name)", f"Sub{k}<{A.shown}, {B.shown}>")
    c.out(f"print(base{k} is Sub{k}<{A.name}, {B.name}>, Base{k}<{A.name}>({la}, 0).describe())",
          f"true base {A.text(va)}")


def case_interface(r, c):
    k = c.k
    T = pick(r)
    c.decls.append(f"""interface Meas{k}:
    measure() as Int

interface Show{k}<T>:
    show(x as T) as String

class Item{k}<T> implements Meas{k}:
    v as T
    w as Int
    Item{k}(v as T, w as Int):
        this.v = v
        this.w = w
    measure() as Int:
        return w

class Brackets{k}<T> implements Show{k}<T>:
    open as String
    Brackets{k}(open as String):
        this.open = open
    show(x as T) as String:
        return open + String(x) + "]"

def heaviest{k}<T extends Meas{k}>(xs as ArrayList<T>) as T:
    best = xs[0]
    for x in xs:
        if x.measure() > best.measure():
            best = x
    return best

def total{k}<T extends Meas{k}>(xs as ArrayList<T>) as Int:
    n = 0
    for x in xs:
        n += x.measure()
    return n
""")
    vals = [T.make(r) for _ in range(r.randint(1, 4))]
    ws = [r.randint(-20, 20) for _ in vals]
    xs = f"xs{k}"
    items = ", ".join(f"Item{k}<{T.name}>({lit}, {w})" for (lit, _), w in zip(vals, ws))
    best = max(range(len(ws)), key=lambda i: (ws[i], -i))
    c.out(f"{xs} = ArrayList<Item{k}<{T.name}>>()\n" +
          "".join(f"{xs}.add(Item{k}<{T.name}>({lit}, {w}))\n" for (lit, _), w in zip(vals, ws)) +
          f"print(String(heaviest{k}({xs}).v), total{k}({xs}))", f"{T.text(vals[best][1])} {sum(ws)}")
    del items
    lit, v = T.make(r)
    c.out(f"sh{k} as Show{k}<{T.name}> = Brackets{k}<{T.name}>(\"[\")\nprint(sh{k}.show({lit}))",
          f"[{T.text(v)}]")
    c.out(f"m{k} as Meas{k} = {xs}[0]\nprint(m{k}.measure(), m{k} is Item{k}<{T.name}>)", f"{ws[0]} true")


def case_keys(r, c):
    k = c.k
    T = pick(r, KEY_TYPES)
    c.decls.append(f"""class Key{k}<T>:
    k as T
    Key{k}(k as T):
        this.k = k
    operator ==(other as Object) as Boolean:
        if other is Key{k}<T>:
            return String(k) == String((other as Key{k}<T>).k)
        return false
    hash() as Long:
        return String(k).hash()
    toString() as String:
        return "K" + String(k)

class Bag{k}<T>:
    items as ArrayList<T>
    Bag{k}():
        this.items = ArrayList<T>()
    add(x as T) as Bag{k}<T>:
        items.add(x)
        return this
    operator +(other as Bag{k}<T>) as Bag{k}<T>:
        res = Bag{k}<T>()
        for x in items:
            res.add(x)
        for x in other.items:
            res.add(x)
        return res
    size() as Int:
        return items.size()
""")
    pool = [T.make(r) for _ in range(3)]
    seq = [r.choice(pool) for _ in range(r.randint(1, 6))]
    m, s = f"m{k}", f"s{k}"
    model = {}
    code = [f"{m} = HashMap<Key{k}<{T.name}>, Int>()", f"{s} = HashSet<Key{k}<{T.name}>>()"]
    for i, (lit, v) in enumerate(seq):
        code.append(f"{m}[Key{k}<{T.name}>({lit})] = {i}")
        code.append(f"{s}.add(Key{k}<{T.name}>({lit}))")
        model[T.text(v)] = i
    c.out("\n".join(code) + f"\nprint({m}.size(), {s}.size())", f"{len(model)} {len(model)}")
    lit, v = r.choice(pool)
    c.out(f"print(Key{k}<{T.name}>({lit}) in {s}, {m}.get(Key{k}<{T.name}>({lit}), -1))",
          "%s %d" % ("true" if T.text(v) in model else "false", model.get(T.text(v), -1)))
    (la, va), (lb, vb) = r.choice(pool), r.choice(pool)
    c.out(f"print(Key{k}<{T.name}>({la}) == Key{k}<{T.name}>({lb}), Key{k}<{T.name}>({la}) != Key{k}<{T.name}>({lb}))",
          "%s %s" % (("true", "false") if T.text(va) == T.text(vb) else ("false", "true")))
    left, right = seq[:r.randint(0, len(seq))], [r.choice(pool) for _ in range(r.randint(0, 3))]
    mk = lambda part: f"Bag{k}<{T.name}>()" + "".join(f".add({lit})" for lit, _ in part)
    c.out(f"sum{k} = {mk(left)} + {mk(right)}\nprint(sum{k}.size(), [String(x) for x in sum{k}.items].join(\",\"))",
          "%d %s" % (len(left) + len(right), ",".join(T.text(v) for _, v in left + right)))


def case_lambdas(r, c):
    k = c.k
    T, R = pick(r), pick(r)
    c.decls.append(f"""class Hold{k}<T>:
    v as T
    Hold{k}(v as T):
        this.v = v
    getter() as () -> T:
        return lambda () as T: v
    apply<R>(f as (T) -> R) as R:
        return f(v)

def constant{k}<T>(x as T) as () -> T:
    return lambda () as T: x

def mapAll{k}<T, R>(xs as ArrayList<T>, f as (T) -> R) as ArrayList<R>:
    res = ArrayList<R>()
    for x in xs:
        res.add(f(x))
    return res
""")
    (l1, v1), (l2, v2), (l3, v3) = T.make(r), T.make(r), R.make(r)
    h = f"h{k}"
    c.out(f"{h} = Hold{k}<{T.name}>({l1})\ng{k} = {h}.getter()\n{h}.v = {l2}\nprint(String(g{k}()))", T.text(v1))
    c.out(f"c{k} = constant{k}({l1})\nprint(String(c{k}()))", T.text(v1))
    c.out(f"print({h}.apply(lambda (x as {T.name}) as String: \"<\" + String(x) + \">\"))", f"<{T.text(v2)}>")
    c.out(f"print(String({h}.apply(lambda (x as {T.name}) as {R.name}: {l3})))", R.text(v3))
    vals = [T.make(r) for _ in range(r.randint(1, 3))]
    c.out(f"xs{k} = ArrayList<{T.name}>()\n" + "".join(f"xs{k}.add({lit})\n" for lit, _ in vals) +
          f"print(mapAll{k}(xs{k}, lambda (x as {T.name}) as String: String(x) + \"!\").join(\" \"))",
          " ".join(T.text(v) + "!" for _, v in vals))


def case_defaults(r, c):
    k = c.k
    T = pick(r)
    c.decls.append(f"""class Cell{k}<T>:
    v as T
    tag as Int = 3
    Cell{k}():
        pass
    isEmpty() as Boolean:
        return v == null
""")
    cell = f"Cell{k}<{T.name}>()"
    if T.name == "Char":
        c.out(f"print(Int({cell}.v), {cell}.tag)", "0 3")
    elif T.default is not None:
        c.out(f"print({cell}.v, {cell}.tag)", f"{T.default} 3")
    else:
        lit, v = T.make(r)
        c.out(f"e{k} = {cell}\nprint(e{k}.v == null, e{k}.isEmpty())", "true true")
        c.out(f"e{k}.v = {lit}\nprint(e{k}.v == null, String(e{k}.v))", f"false {T.text(v)}")
        c.out(f"e{k}.v = null\nprint(e{k}.isEmpty(), \"x\" + String(e{k}.v))", "true xnull")


def case_shelf(r, c):
    k = c.k
    T, L, U = pick(r), pick(r), pick(r)
    vals = [T.make(r) for _ in range(r.randint(1, 3))]
    (lm, vm), (lu, vu) = L.make(r), U.make(r)
    s = f"sh{k}"
    c.out(f"{s} = Shelf<{T.name}>(\"t{k}\")\n" + "".join(f"{s}.put({lit})\n" for lit, _ in vals) +
          f"print({s}.count(), String({s}.top()))", f"{len(vals)} {T.text(vals[-1][1])}")
    c.out(f"print({s}.label({lu}), {s}.describe())", f"t{k}:{U.text(vu)}:{len(vals)} shelf t{k}")
    c.out(f"print(Application.type({s}).name)", f"Shelf<{T.shown}>")
    ls = f"ls{k}"
    c.out(f"{ls} as Shelf<{T.name}> = LabelledShelf<{T.name}, {L.name}>(\"u{k}\", {lm})\n"
          f"{ls}.put({vals[0][0]}).put({vals[-1][0]})\nprint({ls}.describe(), {ls}.count(), {ls}.tag)",
          f"labelled u{k} {L.text(vm)} 2 u{k}")
    c.out(f"print(Application.type({ls}).name)", f"LabelledShelf<{T.shown}, {L.shown}>")


def case_self_instances(r, c):
    """A class that names other instances of itself, in ways that need only a
    few of them: its arguments swapped, a fixed deeper instance, a parameter
    moved into a list where the other argument becomes fixed (without the
    swap, which would make it grow), and a method with a type parameter of
    its own that names a deeper instance (compiled only for its calls)."""
    k = c.k
    T, U = pick(r), pick(r)
    lifted = r.random() < 0.4
    members = [f"""    same(other as Duo{k}<A, B>) as Boolean:
        return String(first) == String(other.first) and String(second) == String(other.second)
""", f"""    fixed() as Duo{k}<Duo{k}<Int, Int>, String>:
        return Duo{k}<Duo{k}<Int, Int>, String>(Duo{k}<Int, Int>(3, 4), "fixed")
""", f"""    grow<C>(extra as C) as Duo{k}<ArrayList<A>, C>:
        items = ArrayList<A>()
        items.add(first)
        return Duo{k}<ArrayList<A>, C>(items, extra)
"""]
    members.append(f"""    lift() as Duo{k}<ArrayList<B>, Int>:
        items = ArrayList<B>()
        items.add(second)
        return Duo{k}<ArrayList<B>, Int>(items, 0)
""" if lifted else f"""    swap() as Duo{k}<B, A>:
        return Duo{k}<B, A>(second, first)
""")
    r.shuffle(members)
    c.decls.append(f"""class Duo{k}<A, B>:
    first as A
    second as B
    Duo{k}(first as A, second as B):
        this.first = first
        this.second = second
""" + "".join(members))
    (la, va), (lb, vb), (lc, vc) = T.make(r), U.make(r), pick(r).make(r)
    d = f"d{k}"
    c.out(f"{d} = Duo{k}<{T.name}, {U.name}>({la}, {lb})\nprint(String({d}.first), String({d}.second))",
          f"{T.text(va)} {U.text(vb)}")
    c.out(f"print({d}.same(Duo{k}<{T.name}, {U.name}>({la}, {lb})), {d}.fixed().first.second, {d}.fixed().second)",
          "true 4 fixed")
    c.out(f"print(String({d}.grow({lc}).first[0]), Application.type({d}.grow(1)).name)",
          f"{T.text(va)} Duo{k}<ArrayList<{T.shown}>, Int>")
    if lifted:
        c.out(f"print(String({d}.lift().first[0]), String({d}.lift().lift().first[0]), {d}.lift().second)",
              f"{U.text(vb)} 0 0")
        c.out(f"print(Application.type({d}.lift().lift()).name)", f"Duo{k}<ArrayList<Int>, Int>")
    else:
        c.out(f"print(String({d}.swap().first), String({d}.swap().swap().second))", f"{U.text(vb)} {U.text(vb)}")
        c.out(f"print(Application.type({d}.swap()).name, {d}.swap().swap().same({d}))",
              f"Duo{k}<{U.shown}, {T.shown}> true")


KINDS = [case_holder, case_inherit, case_interface, case_keys, case_lambdas, case_defaults, case_shelf,
         case_self_instances]


def refusal_text(source, method, written, message):
    """What standard error must hold for a refused script: the message, then
    the growing instance as the method's header writes it, at its line and
    column (with %s for the script's name)."""
    header = f"    {method}() as {written}:"
    line = source[:source.index(header)].count("\n") + 1
    column = header.index(written) + 1
    return f"nested too deeply: {message}\n    at {written}(%s [column {column}, line {line}])"


def make_refusal(r, k):
    """A script whose classes name ever deeper instances of themselves (or of
    each other) in a way that never ends, beside members that do not: the
    compiler must refuse it at once, at the growing method's line, with the
    nesting error. Gives the source and the text standard error must hold."""
    variant = r.choice(["nest", "lift", "array", "pingpong"])
    if variant == "pingpong":
        ping = [f"""    pong() as Pong{k}<Ping{k}<T>>:
        return Pong{k}<Ping{k}<T>>(this)
""", f"""    flat() as Pong{k}<T>:
        return Pong{k}<T>(value)
""", f"""    again() as Ping{k}<T>:
        return Ping{k}<T>(value)
"""]
        r.shuffle(ping)
        head = f"""import zolv.collections

class Ping{k}<T>:
    value as T
    Ping{k}(value as T):
        this.value = value
"""
        source = head + "".join(ping) + f"""
class Pong{k}<U>:
    value as U
    Pong{k}(value as U):
        this.value = value
    ping() as Ping{k}<Pong{k}<U>>:
        return Ping{k}<Pong{k}<U>>(this)

p{k} = Ping{k}<Int>(1)
print(p{k}.value)
"""
        return source, refusal_text(source, "pong", f"Pong{k}<Ping{k}<T>>", f"Pong{k}<Ping{k}<...>>")
    growing = {
        "nest": ("nest", f"Grow{k}<Grow{k}<A, B>, String>", f"""    nest() as Grow{k}<Grow{k}<A, B>, String>:
        return Grow{k}<Grow{k}<A, B>, String>(this, "n")
""", f"Grow{k}<Grow{k}<...>>"),
        "lift": ("lift", f"Grow{k}<ArrayList<B>, Int>", f"""    lift() as Grow{k}<ArrayList<B>, Int>:
        items = ArrayList<B>()
        items.add(second)
        return Grow{k}<ArrayList<B>, Int>(items, 0)
""", f"Grow{k}<ArrayList<...>>"),
        "array": ("arrayed", f"Grow{k}<A[], B>", f"""    arrayed() as Grow{k}<A[], B>:
        return Grow{k}<A[], B>([first], second)
""", f"Grow{k}<Array<...>>"),
    }[variant]
    members = [growing[2], f"""    fixed() as Grow{k}<Grow{k}<Int, Int>, String>:
        return Grow{k}<Grow{k}<Int, Int>, String>(Grow{k}<Int, Int>(3, 4), "fixed")
""", f"""    toString() as String:
        return String(first) + "/" + String(second)
"""]
    # The list grows only through the swap; the other two grow by themselves.
    if variant == "lift" or r.random() < 0.6:
        members.append(f"""    swap() as Grow{k}<B, A>:
        return Grow{k}<B, A>(second, first)
""")
    r.shuffle(members)
    source = f"""import zolv.collections

class Grow{k}<A, B>:
    first as A
    second as B
    Grow{k}(first as A, second as B):
        this.first = first
        this.second = second
""" + "".join(members) + f"""
g{k} = Grow{k}<Int, String>(1, "a")
print(g{k})
"""
    return source, refusal_text(source, growing[0], growing[1], growing[3])


def make_script(rng, first, count):
    cases = []
    for i in range(count):
        c = Case(first + i)
        rng.choice(KINDS)(rng, c)
        cases.append(c)
    src = [PRELUDE]
    for c in cases:
        src.extend(c.decls)
    for c in cases:
        src.append("# case %d" % c.k)
        src.extend(c.stmts)
    want = "".join(line + "\n" for c in cases for line in c.want)
    return "\n".join(src) + "\n", want


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--zolvw", required=True)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--cases", type=int, default=200)
    ap.add_argument("--per-script", type=int, default=20)
    ap.add_argument("--mode", default="all", choices=["jit", "cache", "exe", "all", "mixed"],
                    help="mixed: every script under zolvw, every third one from the cache and as -x too")
    ap.add_argument("--keep", help="folder to keep failing scripts in")
    args = ap.parse_args()
    work = tempfile.mkdtemp(prefix="zolv-genericgen-")
    env = dict(os.environ)
    env["ZOLV_CACHE_HOME"] = os.path.join(work, "cache")
    zolvw = os.path.abspath(args.zolvw)
    rng = random.Random(args.seed)
    failures, runs = 0, {"jit": 0, "cache": 0, "exe": 0}
    try:
        for first in range(0, args.cases, args.per_script):
            count = min(args.per_script, args.cases - first)
            source, want = make_script(rng, first, count)
            number = first // args.per_script
            name = "my-generic-%d" % number
            # Each script in a folder of its own, the class file beside it.
            folder = os.path.join(work, name)
            os.makedirs(folder)
            with open(os.path.join(folder, name + ".zv"), "w", encoding="utf-8") as f:
                f.write(source)
            with open(os.path.join(folder, "Shelf.zv"), "w", encoding="utf-8") as f:
                f.write(SHELF)
            modes = MODES.get(args.mode)
            if args.mode == "mixed":
                modes = MODES["all"] if number % 3 == 0 else MODES["jit"]
            for mode in modes:
                if mode == "exe":
                    rc, out, err = run([zolvw, "-x", name + ".zv"], folder, env)
                    if rc == 0:
                        rc, out, err = run([os.path.join(folder, name)], folder, env)
                else:
                    rc, out, err = run([zolvw, name + ".zv"], folder, env)
                runs[mode] += count
                if rc != 0 or out != want:
                    failures += 1
                    print("FAIL seed %d script %s (%s): exit %d\n%s\n%s" %
                          (args.seed, name, mode, rc, first_difference(want, out), err[-2000:]))
                    if args.keep:
                        os.makedirs(args.keep, exist_ok=True)
                        shutil.copytree(folder, os.path.join(args.keep, name), dirs_exist_ok=True)
                        with open(os.path.join(args.keep, name, name + ".want"), "w", encoding="utf-8") as f:
                            f.write(want)
                    break
        # Scripts the compiler must refuse, soon, where their instances grow.
        for number in range(max(1, args.cases // 100)):
            name = "my-growing-%d" % number
            source, want_err = make_refusal(rng, number)
            want_err = want_err % (name + ".zv")
            folder = os.path.join(work, name)
            os.makedirs(folder)
            with open(os.path.join(folder, name + ".zv"), "w", encoding="utf-8") as f:
                f.write(source)
            modes = ["exe" if mode == "exe" else "jit" for mode in MODES.get(args.mode, MODES["all"])]
            for mode in sorted(set(modes)):
                command = [zolvw, "-x", name + ".zv"] if mode == "exe" else [zolvw, name + ".zv"]
                try:
                    rc, out, err = run(command, folder, env, timeout=60)
                except subprocess.TimeoutExpired:
                    rc, out, err = -1, "", "(did not end within 60 s)"
                runs["refusals"] = runs.get("refusals", 0) + 1
                if rc != 1 or out or want_err not in err:
                    failures += 1
                    print("FAIL seed %d script %s (%s): exit %d, stdout %r\nwanted in stderr: %s\n%s" %
                          (args.seed, name, mode, rc, out[:300], want_err, err[-2000:]))
                    if args.keep:
                        os.makedirs(args.keep, exist_ok=True)
                        shutil.copytree(folder, os.path.join(args.keep, name), dirs_exist_ok=True)
                    break
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("cases run: " + ", ".join("%s %d" % kv for kv in runs.items()) + "; failing scripts: %d" % failures)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
