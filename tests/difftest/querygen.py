"""Random query scripts and the rows they must print.

A script holds two tables of its own classes (`Item` and `Owner`, an owner
holding its items through a one-to-many link), filled with small random
rows (ties, nulls in the text members, range ends of Int and Long, -0.0,
empty tables), and a run of random queries, each written in several shapes
that the query engine runs by different roads: as it is, beside an
`exists` over the same table (the plan's evaluator), and for row queries
also grouped by the row's id (the grouped evaluator). Every shape prints
"== qN shape" and its rows, or "!! message" when the query raises.

The expected rows come from the model below, which evaluates the same tree
under the query language's rules: three-valued logic for orderings with a
null (the row is dropped), `==` and `!=` as the language reads them (null
equals null only), Int results wrapping to 32 bits and Long results beyond
64 bits raising, `/` a Double division, `//` and `%` of integers rounding
down, `%` of Doubles keeping the dividend's sign, texts ordered by code
point, nulls first in an ascending order and last in a descending one, a
NaN (in some scripts' Double members) raising "NaN has no portable ZQL
ordering" wherever it meets another number in an ordering (`<`, `min`,
`max`, `order by`), while `==` reads it as unequal to everything and
distinct rows and group keys hold all NaNs in one.
`sqlite_text` writes the query as SQL where the two languages agree, so
the model itself is checked against sqlite3 (querydiff.py --sqlite).
"""
import math
import random

INT_MIN, INT_MAX = -2 ** 31, 2 ** 31 - 1
LONG_MIN, LONG_MAX = -2 ** 63, 2 ** 63 - 1


class QueryError(Exception):
    pass


class Unmodelled(Exception):
    pass


def w32(v):
    v &= 0xFFFFFFFF
    return v - 2 ** 32 if v >= 2 ** 31 else v


def checked64(v):
    if v < LONG_MIN or v > LONG_MAX:
        raise QueryError("ZQL signed arithmetic overflow")
    return v


def numeric(v):
    return isinstance(v, (int, float)) and not isinstance(v, bool)


def is_nan(v):
    return isinstance(v, float) and math.isnan(v)


def compare(a, b):
    """The query language's ordering of two non-null values."""
    if is_nan(a) or is_nan(b):
        raise QueryError("NaN has no portable ZQL ordering")
    if isinstance(a, bool):
        return (a > b) - (a < b)
    if isinstance(a, str):
        return (a > b) - (a < b)
    return (a > b) - (a < b)


def order_key_cmp(a, b, direction):
    """direction: "", " desc", and either with " nulls first" or " nulls last"."""
    desc = direction.startswith(" desc")
    if a is None and b is None:
        return 0
    if a is None or b is None:
        if "nulls first" in direction:
            return -1 if a is None else 1
        if "nulls last" in direction:
            return 1 if a is None else -1
        r = -1 if a is None else 1
    else:
        r = compare(a, b)
    return -r if desc else r


def equal(a, b):
    if a is None or b is None:
        return a is None and b is None
    return a == b


def same_key(a, b):
    """Whether distinct rows or group keys hold a and b together: as equal,
    and NaN with NaN."""
    return equal(a, b) or (is_nan(a) and is_nan(b))


# -- expressions ------------------------------------------------------------
# Each node has a static type: "Int", "Long", "Double", "Boolean", "String";
# nullable says whether it may read null.

class Node:
    nullable = False
    sql_safe = True

    def has_agg(self):
        return any(c.has_agg() for c in self.children())

    def children(self):
        return []


class Field(Node):
    def __init__(self, alias, name, type_, nullable):
        self.alias, self.name, self.type, self.nullable = alias, name, type_, nullable

    def zv(self):
        return "%s.%s" % (self.alias, self.name)

    def sql(self):
        return "%s.%s" % (self.alias, self.name)

    def ev(self, env, group=None):
        row = env.get(self.alias)
        return None if row is None else row[self.name]


def zv_double(v):
    if math.isnan(v):
        return "nan"
    if v == 0:
        return "-0.0" if math.copysign(1.0, v) < 0 else "0.0"
    r = repr(float(v))
    return r if ("." in r or "e" in r) else r + ".0"


class Lit(Node):
    def __init__(self, value, type_):
        self.value, self.type = value, type_
        self.nullable = value is None

    def zv(self):
        v = self.value
        if v is None:
            return "null"
        if self.type == "Boolean":
            return "true" if v else "false"
        if self.type == "String":
            return '"' + v + '"'
        if self.type == "Double":
            return zv_double(v)
        return str(v)

    def sql(self):
        v = self.value
        if v is None:
            return "NULL"
        if self.type == "Boolean":
            return "1" if v else "0"
        if self.type == "String":
            return "'" + v + "'"
        if self.type == "Double":
            return repr(float(v))
        return str(v)

    def ev(self, env, group=None):
        return self.value


def wrap_to(type_, v):
    if type_ == "Int":
        return w32(v)
    if type_ == "Long":
        return checked64(v)
    return v


class Arith(Node):
    def __init__(self, op, a, b, type_):
        self.op, self.a, self.b, self.type = op, a, b, type_
        self.nullable = a.nullable or b.nullable
        # SQL divides integers as integers and rounds a remainder toward zero.
        self.sql_safe = op in "+-*" and type_ != "Int" and a.sql_safe and b.sql_safe

    def children(self):
        return [self.a, self.b]

    def zv(self):
        return "(%s %s %s)" % (self.a.zv(), self.op, self.b.zv())

    def sql(self):
        return "(%s %s %s)" % (self.a.sql(), self.op, self.b.sql())

    def ev(self, env, group=None):
        x, y = self.a.ev(env, group), self.b.ev(env, group)
        if x is None or y is None:
            return None
        op = self.op
        if self.type == "Double" or op == "/":
            x, y = float(x), float(y)
            if op == "+":
                return x + y
            if op == "-":
                return x - y
            if op == "*":
                return x * y
            if op == "/":
                if y == 0:
                    raise QueryError("division by zero")
                return x / y
            if op == "%":
                if y == 0:
                    raise QueryError("division by zero")
                return math.fmod(x, y)
            raise AssertionError(op)
        if op == "+":
            r = x + y
        elif op == "-":
            r = x - y
        elif op == "*":
            r = x * y
        elif op == "//":
            if y == 0:
                raise QueryError("division by zero")
            r = x // y
        elif op == "%":
            if y == 0:
                raise QueryError("division by zero")
            r = x % y
        else:
            raise AssertionError(op)
        return wrap_to(self.type, r)


class Neg(Node):
    def __init__(self, a):
        self.a, self.type, self.nullable = a, a.type, a.nullable
        self.sql_safe = a.sql_safe and a.type != "Int"

    def children(self):
        return [self.a]

    def zv(self):
        return "(-(%s))" % self.a.zv()

    def sql(self):
        return "(-%s)" % self.a.sql()

    def ev(self, env, group=None):
        x = self.a.ev(env, group)
        if x is None:
            return None
        if self.type == "Double":
            return -x
        return wrap_to(self.type, -x)


class Cmp(Node):
    type = "Boolean"

    def __init__(self, op, a, b):
        self.op, self.a, self.b = op, a, b
        self.nullable = a.nullable or b.nullable
        # SQL reads "==" with a null as unknown.
        self.sql_safe = a.sql_safe and b.sql_safe and (op not in ("==", "!=") or not self.nullable)

    def children(self):
        return [self.a, self.b]

    def zv(self):
        return "%s %s %s" % (self.a.zv(), self.op, self.b.zv())

    def sql(self):
        op = {"==": "=", "!=": "<>"}.get(self.op, self.op)
        return "(%s %s %s)" % (self.a.sql(), op, self.b.sql())

    def ev(self, env, group=None):
        x, y = self.a.ev(env, group), self.b.ev(env, group)
        if self.op == "==":
            return equal(x, y)
        if self.op == "!=":
            return not equal(x, y)
        if x is None or y is None:
            return None
        r = compare(x, y)
        return {"<": r < 0, "<=": r <= 0, ">": r > 0, ">=": r >= 0}[self.op]


class Paren(Node):
    """An operand in brackets."""

    def __init__(self, a):
        self.a, self.type, self.nullable, self.sql_safe = a, a.type, a.nullable, a.sql_safe

    def children(self):
        return [self.a]

    def zv(self):
        return "(%s)" % self.a.zv()

    def sql(self):
        return "(%s)" % self.a.sql()

    def ev(self, env, group=None):
        return self.a.ev(env, group)


class Logic(Node):
    type = "Boolean"

    def __init__(self, op, a, b):
        self.op, self.a, self.b = op, a, b
        self.nullable = True
        self.sql_safe = a.sql_safe and b.sql_safe

    def children(self):
        return [self.a, self.b]

    def zv(self):
        return "(%s %s %s)" % (self.a.zv(), self.op, self.b.zv())

    def sql(self):
        return "(%s %s %s)" % (self.a.sql(), self.op.upper(), self.b.sql())

    def ev(self, env, group=None):
        x = self.a.ev(env, group)
        # The right side runs unless the left decides: false for "and",
        # true for "or"; an unknown left decides nothing.
        if x is (self.op == "or"):
            return x
        y = self.b.ev(env, group)
        if self.op == "and":
            if x is False or y is False:
                return False
            return None if (x is None or y is None) else True
        if x is True or y is True:
            return True
        return None if (x is None or y is None) else False


class Not(Node):
    type = "Boolean"

    def __init__(self, a):
        self.a, self.nullable, self.sql_safe = a, True, a.sql_safe

    def children(self):
        return [self.a]

    def zv(self):
        return "(not %s)" % self.a.zv()

    def sql(self):
        return "(NOT %s)" % self.a.sql()

    def ev(self, env, group=None):
        x = self.a.ev(env, group)
        return None if x is None else not x


class IsNull(Node):
    type = "Boolean"

    def __init__(self, a, negated):
        self.a, self.negated = a, negated
        if isinstance(a, Cmp):
            self.sql_safe = a.sql_safe

    def children(self):
        return [self.a]

    def zv(self):
        return "((%s) is %snull)" % (self.a.zv(), "not " if self.negated else "")

    def sql(self):
        return "((%s) IS %sNULL)" % (self.a.sql(), "NOT " if self.negated else "")

    def ev(self, env, group=None):
        return (self.a.ev(env, group) is None) != self.negated


def c_round(x):
    """C's round: halves away from zero, the sign of a zero kept."""
    if not math.isfinite(x):
        return x
    r = float(math.floor(abs(x)))
    if abs(x) - r >= 0.5:
        r += 1.0
    return math.copysign(r, x)


def signed_whole(r, x):
    """A whole number r of the Double x, a zero with x's sign (as C's floor and ceil)."""
    return math.copysign(0.0, x) if r == 0 else r


class Func(Node):
    """lower, upper, trim, coalesce, nullif, startsWith, endsWith, length,
    abs, round, floor, ceiling."""

    def __init__(self, name, args, type_):
        self.name, self.args, self.type = name, args, type_
        if name == "coalesce":
            self.nullable = all(a.nullable for a in args)
        elif name == "nullif":
            self.nullable = True
        else:
            self.nullable = any(a.nullable for a in args)
        # sqlite's lower and upper are ASCII's, as the texts here are; its
        # round gives a Double of an integer and may lack floor and ceiling.
        self.sql_safe = name not in ("startsWith", "endsWith", "round", "floor", "ceiling") and \
            all(a.sql_safe for a in args)

    def children(self):
        return self.args

    def zv(self):
        return "%s(%s)" % (self.name, ", ".join(a.zv() for a in self.args))

    def sql(self):
        name = {"length": "length", "abs": "abs"}.get(self.name, self.name)
        return "%s(%s)" % (name, ", ".join(a.sql() for a in self.args))

    def ev(self, env, group=None):
        vals = [a.ev(env, group) for a in self.args]
        n = self.name
        if n == "coalesce":
            return next((v for v in vals if v is not None), None)
        if n == "nullif":
            # Null when both are there and equal, else the first.
            return None if vals[0] is not None and vals[1] is not None and vals[0] == vals[1] else vals[0]
        if any(v is None for v in vals):
            return None
        if n == "lower":
            return vals[0].lower()
        if n == "upper":
            return vals[0].upper()
        if n == "trim":
            return vals[0].strip(" ")
        if n == "length":
            return len(vals[0])
        if n == "startsWith":
            return vals[0].startswith(vals[1])
        if n == "endsWith":
            return vals[0].endswith(vals[1])
        if n == "abs":
            return abs(vals[0])
        x = vals[0]
        if n in ("round", "floor", "ceiling") and self.type != "Double":
            return x  # a whole number already
        if n == "round":
            return c_round(x)
        if n == "floor":
            return x if not math.isfinite(x) else signed_whole(float(math.floor(x)), x)
        if n == "ceiling":
            return x if not math.isfinite(x) else signed_whole(float(math.ceil(x)), x)
        raise AssertionError(n)


class Concat(Node):
    type = "String"

    def __init__(self, a, b):
        self.a, self.b = a, b
        self.nullable = a.nullable and b.nullable
        self.sql_safe = False

    def children(self):
        return [self.a, self.b]

    def zv(self):
        return "(%s + %s)" % (self.a.zv(), self.b.zv())

    def sql(self):
        return "(coalesce(%s, '') || coalesce(%s, ''))" % (self.a.sql(), self.b.sql())

    def ev(self, env, group=None):
        x, y = self.a.ev(env, group), self.b.ev(env, group)
        if x is None and y is None:
            return None
        return (x or "") + (y or "")


class InList(Node):
    type = "Boolean"

    def __init__(self, a, name, values):
        self.a, self.name, self.values = a, name, values
        self.nullable = a.nullable
        self.sql_safe = a.sql_safe and not a.nullable

    def children(self):
        return [self.a]

    def zv(self):
        return "%s in %s" % (self.a.zv(), self.name)

    def sql(self):
        return "(%s IN (%s))" % (self.a.sql(), ", ".join(str(v) for v in self.values))

    def ev(self, env, group=None):
        # A null is in no list of numbers, as the language's "in" reads it.
        x = self.a.ev(env, group)
        return any(equal(x, v) for v in self.values)


class Agg(Node):
    def __init__(self, name, arg, type_):
        self.name, self.arg, self.type = name, arg, type_
        self.nullable = name != "count"
        self.sql_safe = arg is None or arg.sql_safe

    def has_agg(self):
        return True

    def zv(self):
        return "%s(%s)" % (self.name, self.arg.zv() if self.arg is not None else "")

    def sql(self):
        if self.arg is None:
            return "count(*)"
        if self.name == "sum":
            return "sum(%s)" % self.arg.sql()
        return "%s(%s)" % (self.name, self.arg.sql())

    def ev(self, env, group=None):
        if self.arg is None:
            return len(group)
        # Row by row: an integer sum is checked at each step.
        vals = []
        total = 0
        for e in group:
            v = self.arg.ev(e)
            if v is None:
                continue
            vals.append(v)
            if self.name == "sum" and self.type != "Double":
                total += v
                if total < LONG_MIN or total > LONG_MAX:
                    raise QueryError("ZQL signed aggregate overflow")
        if self.name == "count":
            return len(vals)
        if not vals:
            return None
        if self.name == "sum":
            if self.type == "Double":
                return sum(float(v) for v in vals)
            return total
        if self.name == "avg":
            return sum(float(v) for v in vals) / len(vals)
        best = vals[0]
        for v in vals[1:]:
            r = compare(v, best)
            if (r < 0) if self.name == "min" else (r > 0):
                best = v
        return best


# -- the random generator ---------------------------------------------------

INT_VALUES = [-7, -3, -1, 0, 1, 2, 3, 5, 10, 100000, INT_MAX, INT_MIN, 46341]
LONG_VALUES = [-9, -2, 0, 3, 4, 7, 2 ** 40, LONG_MAX, LONG_MIN, 3037000500, -(2 ** 62)]
DOUBLE_VALUES = [-0.0, 0.0, 1.5, -2.25, 0.1, 3.0, 7.0, -1.0, 0.5, 1e10]
TEXT_VALUES = [None, None, "", "a", "B", "ab", "b ", " a", "Ab", "abc", "b"]
# Texts beyond ASCII, in about a third of the scripts: they order by code
# point (as their UTF-8 bytes do), their case maps one character at a time
# (none of them maps to more than one) and their length counts characters.
WIDE_TEXTS = ["é", "Éa", "zü", "Ü", "日b", "aé", "é "]
WIDE_LITERALS = ["é", "É", "ü", "aé", "日"]
ITEM_FIELDS = [("a", "Int"), ("b", "Long"), ("d", "Double"), ("f", "Boolean"), ("s", "String")]
OWNER_FIELDS = [("id", "Long"), ("lvl", "Int"), ("name", "String")]


class Tables:
    def __init__(self, rng):
        n_items = rng.choice([0, 1, 2, 3, 4, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 12, 14, 16, 3, 5, 7, 9, 11, 13])
        n_owners = rng.choice([0, 1, 2, 3, 3, 4])
        small = rng.random() < 0.5  # small numbers give more ties and fewer range ends
        self.wide = rng.random() < 0.35
        # NaNs in the Double members of about a quarter of the scripts.
        self.nans = rng.random() < 0.25
        doubles = DOUBLE_VALUES + [math.nan] * 2 if self.nans else DOUBLE_VALUES
        self.doubles = doubles
        texts = TEXT_VALUES + WIDE_TEXTS if self.wide else TEXT_VALUES
        self.items = []
        for i in range(n_items):
            self.items.append({
                "id": i + 1,
                "a": rng.choice(INT_VALUES[:8] if small else INT_VALUES),
                "b": rng.choice(LONG_VALUES[:6] if small else LONG_VALUES),
                "d": rng.choice(doubles[:7] + doubles[len(DOUBLE_VALUES):] if small else doubles),
                "f": rng.random() < 0.5,
                "s": rng.choice(texts),
                "owner": None,
            })
        self.owners = []
        for j in range(n_owners):
            self.owners.append({"id": 100 + j, "lvl": rng.choice([-1, 0, 2, 2, 5]),
                                "name": rng.choice([None, "Oslo", "Rome", "Oslo", "lima"]), "items": []})
        for it in self.items:
            if self.owners and rng.random() < 0.8:
                o = rng.choice(self.owners)
                o["items"].append(it)
                it["owner"] = o


class Gen:
    def __init__(self, rng, tables, alias="x"):
        self.rng, self.tables, self.alias = rng, tables, alias
        self.x_nullable = False  # the item alias is a left join's (its members may read null)
        self.lists = []  # (name, values) of the Int lists the queries read
        self.join = False  # whether the owner alias o is in range
        self.peer = None  # whether the item alias y of a self-join is in range: None, or whether it may read null

    def field(self, type_):
        fields = [(self.alias, n, t, n == "s" or self.x_nullable) for n, t in ITEM_FIELDS if t == type_]
        if self.join:
            fields += [("o", n, t, n == "name") for n, t in OWNER_FIELDS if t == type_]
        if self.peer is not None:
            fields += [("y", n, t, n == "s" or self.peer) for n, t in ITEM_FIELDS if t == type_]
        if not fields:
            return None
        a, n, t, nullable = self.rng.choice(fields)
        return Field(a, n, t, nullable)

    def lit(self, type_):
        r = self.rng
        if type_ == "Int":
            return Lit(r.choice([-3, -1, 0, 1, 2, 3, 5, 7, 100000, 65536]), "Int")
        if type_ == "Long":
            return Lit(r.choice([3000000000, -5000000000, 2 ** 62, 4294967296]), "Long")
        if type_ == "Double":
            return Lit(r.choice([0.5, -1.5, 2.0, 0.1, -0.0, 3.25]), "Double")
        if type_ == "Boolean":
            return Lit(r.random() < 0.5, "Boolean")
        texts = ["", "a", "B", "ab", "b", " a", "abc"]
        if self.tables.wide:
            texts += WIDE_LITERALS
        return Lit(r.choice(texts), "String")

    def num(self, depth, type_=None):
        r = self.rng
        if type_ is None:
            type_ = r.choice(["Int", "Int", "Long", "Double"])
        if depth <= 0 or r.random() < 0.35:
            if r.random() < 0.7 and self.field(type_) is not None:
                return self.field(type_)
            return self.lit(type_)
        k = r.random()
        if k < 0.1:
            return Neg(self.num(depth - 1, type_))
        if type_ == "Double" and k < 0.2:
            return Arith("/", self.num(depth - 1), Lit(r.choice([2, 4, -3]), "Int"), "Double")
        if type_ != "Double" and k < 0.3:
            op = r.choice(["//", "%"])
            return Arith(op, self.num(depth - 1, type_), Lit(r.choice([2, 3, -2, -3, 7]), type_ if type_ == "Int" else "Int"),
                         type_)
        if type_ == "Double" and k < 0.35:
            return Arith("%", self.num(depth - 1, "Double"), Lit(r.choice([2.0, -1.5, 4.0]), "Double"), "Double")
        if type_ == "Long" and k < 0.4:
            return Arith(r.choice("+-*"), self.num(depth - 1, "Int"), self.num(depth - 1, "Long"), "Long")
        if type_ == "Double" and k < 0.45:
            return Func("abs", [self.num(depth - 1, "Double")], "Double")
        if k < 0.5 and type_ != "Long" and r.random() < 0.5:
            # The type of its argument; whole numbers come back as they are.
            return Func(r.choice(["round", "floor", "ceiling"]), [self.num(depth - 1, type_)], type_)
        op = r.choice("+-*")
        if type_ == "Int":
            return Arith(op, self.num(depth - 1, "Int"), self.num(depth - 1, "Int"), "Int")
        if type_ == "Long":
            sides = [("Long", "Long"), ("Long", "Int"), ("Int", "Long")]
            a, b = r.choice(sides)
            return Arith(op, self.num(depth - 1, a), self.num(depth - 1, b), "Long")
        a, b = r.choice([("Double", "Double"), ("Double", "Int"), ("Int", "Double"), ("Long", "Double")])
        return Arith(op, self.num(depth - 1, a), self.num(depth - 1, b), "Double")

    def text(self, depth):
        r = self.rng
        if depth <= 0 or r.random() < 0.4:
            return (self.field("String") or self.lit("String")) if r.random() < 0.8 else self.lit("String")
        k = r.random()
        if k < 0.45:
            f = Func(r.choice(["lower", "upper", "trim"]), [self.text(depth - 1)], "String")
            if self.tables.wide and f.name != "trim":
                f.sql_safe = False  # sqlite3 maps the case of ASCII letters only
            return f
        if k < 0.7:
            return Func("coalesce", [self.text(depth - 1), self.lit("String")], "String")
        if k < 0.78:
            return Func("nullif", [self.text(depth - 1), self.lit("String") if r.random() < 0.7 else self.text(0)],
                        "String")
        return Concat(self.text(depth - 1), self.lit("String"))

    def length(self, depth):
        t = self.text(depth - 1)
        if t.nullable:
            t = Func("coalesce", [t, self.lit("String")], "String")
        return Func("length", [t], "Long")

    def pred(self, depth):
        r = self.rng
        if depth <= 0 or r.random() < 0.3:
            return self.atom(depth)
        k = r.random()
        if k < 0.25:
            return Logic("and", self.pred(depth - 1), self.pred(depth - 1))
        if k < 0.65:
            return Logic("or", self.pred(depth - 1), self.pred(depth - 1))
        if k < 0.8:
            return Not(self.pred(depth - 1))
        return self.atom(depth)

    def atom(self, depth):
        r = self.rng
        if self.x_nullable and r.random() < 0.12:
            # Arithmetic over a left join's missing item is null.
            t = r.choice(["Int", "Long", "Double"])
            f = r.choice([n for n, ft in ITEM_FIELDS if ft == t])
            a = Arith(r.choice("+-*"), Field("x", f, t, True), self.lit(t) if r.random() < 0.5 else self.num(1, t), t)
            if r.random() < 0.3:
                a = Neg(a)
            k = r.random()
            if k < 0.5:
                return IsNull(a, r.random() < 0.5)
            op = r.choice(["==", "!="])
            return Cmp(op, a, Lit(None, t)) if k < 0.8 else Cmp(op, Lit(None, t), a)
        k = r.random()
        ops = ["==", "!=", "<", "<=", ">", ">="]
        if k < 0.45:
            ta = r.choice(["Int", "Long", "Double"])
            tb = r.choice(["Int", "Long", "Double"])
            a = self.num(min(depth, 2), ta)
            b = self.num(min(depth, 1), tb) if r.random() < 0.5 else self.lit(tb)
            return Cmp(r.choice(ops), a, b)
        if k < 0.65:
            a = self.text(min(depth, 2))
            b = self.lit("String") if r.random() < 0.6 else self.text(1)
            if r.random() < 0.08:
                b = Lit(None, "String")
                return Cmp(r.choice(["==", "!="]), a, b)
            return Cmp(r.choice(ops), a, b)
        if k < 0.72:
            return Func(r.choice(["startsWith", "endsWith"]), [self.text(1), self.lit("String")], "Boolean")
        if k < 0.8:
            f = self.field("Boolean") or self.lit("Boolean")
            return f if r.random() < 0.5 else Cmp(r.choice(["==", "!="]), f, self.lit("Boolean"))
        if k < 0.86:
            k = r.random()
            if k < 0.3:
                # An ordering of a null text is null.
                b = self.lit("String") if r.random() < 0.5 else self.text(1)
                return IsNull(Cmp(r.choice(ops[2:]), self.text(1), b), r.random() < 0.5)
            if k < 0.45:
                # ... and == reads that null as equal to null only.
                a = Paren(Cmp(r.choice(ops[2:]), self.text(1), self.lit("String") if r.random() < 0.5 else self.text(1)))
                b = self.lit("Boolean") if r.random() < 0.6 else Paren(Cmp(r.choice(ops[2:]), self.text(1), self.lit("String")))
                return Cmp(r.choice(["==", "!="]), a, b)
            return IsNull(self.text(1), r.random() < 0.5)
        if k < 0.93:
            name = "vals%d" % len(self.lists)
            values = r.sample([-3, -1, 0, 1, 2, 3, 5, 7, 10], r.choice([0, 1, 2, 3]))
            self.lists.append((name, values))
            return InList(self.num(1, "Int"), name, values)
        return Cmp(r.choice(ops), self.length(1), self.lit("Int") if r.random() < 0.5 else self.length(1))

    def value(self, depth):
        r = self.rng
        k = r.random()
        if k < 0.55:
            return self.num(depth)
        if k < 0.8:
            return self.text(depth)
        if k < 0.9:
            return self.length(depth)
        if k < 0.95:
            # An ordering of texts that may be null: unknown (null) as a value.
            c = Cmp(r.choice(["<", "<=", ">", ">="]), self.text(depth - 1),
                    self.text(depth - 1) if r.random() < 0.5 else self.lit("String"))
            k = r.random()
            if k < 0.2:
                return Not(c)
            if k < 0.3:
                return IsNull(c, r.random() < 0.5)
            if k < 0.45:
                return Logic(r.choice(["and", "or"]), c, self.pred(0))
            return c
        return self.field("Boolean") or self.lit("Boolean")

    def orderable(self, depth):
        return self.value(depth)


class ExistsOver(Node):
    """exists (or not exists) over a table, its where over the alias t (or p)
    and the outer row; besides, the inner query may select (distinct) a
    member, count its rows (grouped by a member or not, with a having over
    the count) and page its results."""
    type = "Boolean"

    def __init__(self, table, alias, where, rows, negated=False):
        self.table, self.alias, self.where, self.rows, self.negated = table, alias, where, rows, negated
        self.sql_safe = where.sql_safe
        self.select = None  # a member of the alias, or None for the alias itself
        self.distinct = False
        self.counted = False  # select count()
        self.key = None  # the group key (a member of the alias) of a counted query
        self.having = None  # count() > this
        self.offset = self.limit = None

    def children(self):
        return [self.where]

    def clause_lines(self):
        out = []
        if self.counted:
            out.append("select count()")
        elif self.select is not None:
            out.append("select " + ("distinct " if self.distinct else "") + self.select.zv())
        out.append("from %s %s" % (self.table, self.alias))
        w = self.where
        if isinstance(w, Logic) and isinstance(w.b, ExistsOver):
            # A nested exists: its query block goes over lines of its own.
            sub = w.b.zv_lines(4)
            out.append("where (" + w.a.zv() + " and " + sub[0])
            out += sub[1:-1]
            out.append(sub[-1] + ")")
        else:
            out.append("where " + w.zv())
        if self.key is not None:
            out.append("group by " + self.key.zv())
        if self.having is not None:
            out.append("having count() > %d" % self.having)
        if self.offset is not None:
            out.append("offset %d" % self.offset)
        if self.limit is not None:
            out.append("limit %d" % self.limit)
        return out

    def zv_lines(self, indent):
        pad = " " * indent
        return (["%sexists(" % ("not " if self.negated else ""), pad + "        query:"]
                + [pad + "            " + l for l in self.clause_lines()] + [pad + "    )"])

    def sql(self):
        if self.counted:
            select = "count(*)"
        elif self.select is not None:
            select = ("DISTINCT " if self.distinct else "") + self.select.sql()
        else:
            select = "1"
        text = "SELECT %s FROM %s %s WHERE %s" % (select, self.table, self.alias, self.where.sql())
        if self.key is not None:
            text += " GROUP BY " + self.key.sql()
        if self.having is not None:
            text += " HAVING count(*) > %d" % self.having
        if self.limit is not None or self.offset is not None:
            # sqlite3 drops a DISTINCT inside EXISTS even beside an OFFSET,
            # so the page is taken over the inner query's rows.
            text = "SELECT 1 FROM (%s) LIMIT %d OFFSET %d" % (text, -1 if self.limit is None else self.limit,
                                                             max(self.offset or 0, 0))
        return "(%sEXISTS (%s))" % ("NOT " if self.negated else "", text)

    def results(self, kept):
        """The inner query's projected values, one a result row."""
        if not self.counted:
            return [r[self.select.name] if self.select is not None else r["id"] for r in kept]
        groups = []
        if self.key is None:
            groups.append([None, kept])  # a count without keys has its group even over no rows
        else:
            for r in kept:
                for g in groups:
                    if same_key(g[0], r[self.key.name]):
                        g[1].append(r)
                        break
                else:
                    groups.append([r[self.key.name], [r]])
        return [len(members) for _, members in groups if self.having is None or len(members) > self.having]

    def ev(self, env, group=None):
        # A limit of 0 answers at once, before any row is read.
        if self.limit == 0:
            return self.negated
        kept = []
        for row in self.rows:
            inner = dict(env)
            inner[self.alias] = row
            if self.where.ev(inner) is True:
                kept.append(row)
        values = self.results(kept)
        if self.distinct:
            seen = []
            for v in values:
                if not any(same_key(v, w) for w in seen):
                    seen.append(v)
            values = seen
        # A negative offset skips nothing.
        found = len(values) > max(self.offset or 0, 0)
        return found != self.negated


def g_join(q):
    return q.source in ("join", "left")


def truth_rows(envs, where):
    if where is None:
        return list(envs)
    return [e for e in envs if where.ev(e) is True]


def sort_rows(items, keys, value_of):
    """items sorted by keys [(expr, desc)], value_of(item, expr) reading a key."""
    import functools
    # A single row is not sorted, so its keys are never read.
    if len(items) <= 1:
        return list(items)
    cache = [[None] * len(keys) for _ in items]
    for n, (k, _) in enumerate(keys):
        for i, it in enumerate(items):
            try:
                cache[i][n] = value_of(it, k)
            except QueryError:
                # The keys after the first are read as the sort needs them.
                if n:
                    raise Unmodelled("a later ordering key raises")
                raise
    order = list(range(len(items)))

    def cmp(i, j):
        for n, (_, desc) in enumerate(keys):
            r = order_key_cmp(cache[i][n], cache[j][n], desc)
            if r:
                return r
        return 0
    order.sort(key=functools.cmp_to_key(cmp))
    return [items[i] for i in order]


def page(rows, offset, limit):
    # A negative offset skips nothing and a negative limit sets no bound.
    start = max(offset or 0, 0)
    if limit is None or limit < 0:
        return rows[start:]
    return rows[start:start + limit]


class Query:
    """One random query: a row query (select over a where) or a grouped one."""

    def __init__(self, rng, tables, index):
        self.rng, self.tables, self.index = rng, tables, index
        r = rng
        self.source = r.choice(["items", "items", "items", "join", "left"]) if tables.owners else "items"
        # A self-join: the items again, through a query source over the same list.
        if tables.items and r.random() < 0.15:
            self.source = r.choice(["self", "selfleft", "selfcross", "selfright", "selffull"])
        self.grouped = r.random() < 0.4
        if self.source in ("left", "selfleft", "selfright", "selffull"):
            # An outer join's primitive members may be null, so they are
            # selected only inside aggregates.
            self.grouped = True
        g = self.gen = Gen(r, tables)
        g.join = self.source in ("join", "left")
        # The item alias x may be missing: a left join over the link, or a
        # right or full self-join (whose peers unmatched come last, x null).
        self.left = self.source in ("left", "selfright", "selffull")
        self.peering = None
        # A join over the link may have a condition of its own: an ordering
        # of the item's member against a value or the owner's level (a NaN
        # it meets raises), or an equality.
        self.on = None
        if g.join and r.random() < 0.35:
            f, t = r.choice([("a", "Int"), ("b", "Long"), ("d", "Double"), ("d", "Double"), ("s", "String")])
            other = Field("o", "lvl", "Int", False) if t != "String" and r.random() < 0.4 else g.lit(t)
            self.on = Cmp(r.choice(["==", "!=", "<", "<=", ">", ">="]), Field("x", f, t, f == "s"), other)
        if self.source == "selfcross":
            # Every item beside every item, under no condition.
            g.peer = False
            self.peering = Lit(True, "Boolean")
        elif self.source in ("self", "selfleft", "selfright", "selffull"):
            g.peer = self.source in ("selfleft", "selffull")
            name, op = r.choice([("a", "=="), ("s", "=="), ("id", "<"), ("f", "!="), ("b", ">="), ("d", "<="), ("d", "==")])
            t = dict(ITEM_FIELDS + [("id", "Long")])[name]
            self.peering = Cmp(op, Field("y", name, t, name == "s"), Field("x", name, t, name == "s"))
        # A left join's missing item reads null in every member.
        g.x_nullable = self.left
        self.where = g.pred(r.choice([0, 1, 1, 2, 3])) if r.random() < 0.7 else None
        g.x_nullable = False
        if self.left and r.random() < 0.6:
            f, t = r.choice(ITEM_FIELDS)
            direct = Cmp(r.choice(["==", "!=", "<", "<=", ">", ">="]) if t != "Boolean" else "!=",
                         Field("x", f, t, True), g.lit(t))
            self.where = direct if self.where is None else Logic(r.choice(["and", "or"]), self.where, direct)
        if self.where is not None and r.random() < 0.2:
            self.where = Logic("and", self.where, self.random_exists())
        elif self.where is None and r.random() < 0.1:
            self.where = self.random_exists()
        self.offset = self.limit = None
        if self.grouped:
            self.make_grouped()
        else:
            self.make_rows()

    def random_exists(self):
        r = self.rng
        inner = Gen(r, self.tables, "t")
        inner.lists = self.gen.lists
        f, t = r.choice([("a", "Int"), ("b", "Long"), ("s", "String"), ("f", "Boolean"), ("d", "Double")])
        corr = Cmp(r.choice(["==", "==", "<", "!="]) if t != "Boolean" else "==", Field("t", f, t, f == "s"),
                   Field("x", f, t, f == "s" or self.left))
        w = Logic("and", corr, inner.pred(1)) if r.random() < 0.6 else corr
        if r.random() < 0.2:
            # An exists inside the exists, correlated with its query's row or with the outermost one.
            f, t = r.choice([("a", "Int"), ("s", "String"), ("f", "Boolean"), ("b", "Long")])
            outer = r.choice(["t", "x"])
            corr2 = Cmp(r.choice(["==", "!="]) if t == "Boolean" else r.choice(["==", "<", "!=", ">="]),
                        Field("u", f, t, f == "s"), Field(outer, f, t, f == "s" or (outer == "x" and self.left)))
            nested = ExistsOver("stock", "u", corr2, self.tables.items, r.random() < 0.4)
            if r.random() < 0.3:
                nested.offset = r.choice([1, 2])
            w = Logic("and", w, nested)
        ex = ExistsOver("stock", "t", w, self.tables.items, r.random() < 0.3)
        k = r.random()
        if k < 0.2:
            ex.distinct = r.random() < 0.7
            # distinct over members of few values, which repeat
            ex.select = Field("t", r.choice(["s", "f", "f"] if ex.distinct else ["s", "a", "f", "d"]), None, True)
        elif k < 0.4:
            ex.counted = True
            if r.random() < 0.4:
                ex.key = Field("t", r.choice(["s", "f", "a"]), None, True)
            if r.random() < 0.4:
                ex.having = r.choice([0, 1, 2])
        if r.random() < (0.7 if ex.distinct else 0.35):
            # distinct counts only where rows are skipped
            ex.offset = r.choice([0, 1, 2, -1] if not ex.distinct else [1, 2])
        if r.random() < 0.25:
            ex.limit = r.choice([0, 1, 5, -1])
        return ex

    def envs(self):
        t = self.tables
        if self.source == "items":
            return [{"x": it} for it in t.items]
        out = []
        if self.peering is not None:
            for it in t.items:
                peers = [{"x": it, "y": p} for p in t.items if self.peering.ev({"x": it, "y": p}) is True]
                if not peers and self.source in ("selfleft", "selffull"):
                    peers = [{"x": it, "y": None}]
                out += peers
            if self.source in ("selfright", "selffull"):
                matched = set(id(e["y"]) for e in out if e["y"] is not None)
                out += [{"x": None, "y": p} for p in t.items if id(p) not in matched]
            return out
        for o in t.owners:
            # Every pair is tested (a NaN any of them meets raises) before
            # the rows are kept.
            items = [it for it in o["items"] if self.on is None or self.on.ev({"o": o, "x": it}) is True]
            if not items and self.source == "left":
                out.append({"o": o, "x": None})
            for it in items:
                out.append({"o": o, "x": it})
        return out

    def from_lines(self):
        if self.source == "items":
            return ["from stock x"]
        if self.source == "selfcross":
            return ["from stock x", "cross join peers y"]
        if self.peering is not None:
            kind = {"selfleft": "left join", "selfright": "right join", "selffull": "full join"}.get(self.source, "join")
            return ["from stock x", kind + " peers y on " + self.peering.zv()]
        return ["from owners o", ("left join" if self.left else "join") + " o.items x"
                + ("" if self.on is None else " on " + self.on.zv())]

    def direction(self, key):
        r = self.rng
        d = " desc" if r.random() < 0.4 else ""
        if key.nullable and r.random() < 0.4:
            d += r.choice([" nulls first", " nulls last"])
        return d

    # -- row queries
    def make_rows(self):
        r, g = self.rng, self.gen
        self.cols = [g.value(r.choice([0, 1, 2])) for _ in range(r.choice([1, 1, 2, 3]))]
        self.distinct = r.random() < 0.2
        self.order = []
        self.tiebreak = False
        if self.distinct:
            if r.random() < 0.7:
                self.order = [(c, self.direction(c)) for c in self.cols]
                self.tiebreak = True  # the columns order distinct rows fully
        elif r.random() < 0.75:
            self.order = [(k, self.direction(k)) for k in (g.orderable(r.choice([0, 1])) for _ in range(r.choice([1, 1, 2, 3])))]
            self.tiebreak = r.random() < 0.7
        if self.tiebreak and r.random() < 0.6:
            if r.random() < 0.5:
                self.offset = r.choice([0, 1, 2, 5, 20, -1])
            if r.random() < 0.8:
                self.limit = r.choice([0, 1, 2, 3, 3, 5, 10, 100, -1, -2])
        self.order_text = [(c, d) for c, d in self.order]
        if self.tiebreak and not self.distinct:
            self.order_text.append((Field("x", "id", "Long", False), ""))
            if self.peering is not None:
                self.order_text.append((Field("y", "id", "Long", self.source == "selfleft"), ""))

    def expected_rows(self):
        """(ordered, rows) of the row query, or raises QueryError."""
        kept = truth_rows(self.envs(), self.where)
        if self.distinct:
            # The rows are ordered before the first of each run of equal
            # values is kept, so the ordering reads the keys of every row.
            if self.order:
                kept = sort_rows(kept, self.order, lambda e, k: k.ev(e))
            projected = [[c.ev(e) for c in self.cols] for e in kept]
            seen = []
            for p in projected:
                if not any(all(same_key(a, b) for a, b in zip(p, q)) for q in seen):
                    seen.append(p)
            return self.tiebreak, page(seen, self.offset, self.limit)
        if self.order_text:
            kept = sort_rows(kept, self.order_text, lambda e, k: k.ev(e))
        rows = page(kept, self.offset, self.limit)
        everywhere = None
        try:
            for e in kept:
                for c in self.cols:
                    c.ev(e)
        except QueryError as err:
            everywhere = str(err)
        out = []
        try:
            for e in rows:
                out.append([c.ev(e) for c in self.cols])
        except QueryError as err:
            if everywhere != str(err):
                raise Unmodelled("the select fails outside the page only")
            raise
        if everywhere is not None:
            raise Unmodelled("the select fails outside the page only")
        return self.tiebreak, out

    # -- grouped queries
    def make_grouped(self):
        r, g = self.rng, self.gen
        pool = []
        if self.peering is not None:
            pool += [Field("y", "s", "String", True)]
            if not g.peer:
                pool += [Field("y", "a", "Int", False), Field("y", "f", "Boolean", False)]
        if self.source in ("join", "left"):
            pool += [Field("o", "id", "Long", False), Field("o", "name", "String", True),
                     Field("o", "lvl", "Int", False)]
        if not self.left:
            pool += [Field("x", "f", "Boolean", False), Field("x", "s", "String", True),
                     Arith("%", Field("x", "a", "Int", False), Lit(3, "Int"), "Int"),
                     Func("lower", [Field("x", "s", "String", True)], "String"),
                     Field("x", "a", "Int", False), Field("x", "d", "Double", False),
                     Arith("//", Field("x", "b", "Long", False), Lit(4, "Int"), "Long")]
            # An ordering of a text that may be null: a key of its own when unknown.
            pool.append(Cmp(r.choice(["<", ">="]), Field("x", "s", "String", True),
                            Lit(r.choice(["a", "b", "B"]), "String")))
        n = r.choice([0, 1, 1, 2, 2, 3]) if not self.left else r.choice([1, 1, 2])
        n = min(n, len(pool))
        self.keys = r.sample(pool, n)
        if self.left:
            for k in self.keys:
                if k.alias == "x":
                    k.nullable = True
        self.aggs = [self.random_agg() for _ in range(r.choice([1, 2, 3]))]
        self.having = None
        if r.random() < 0.35:
            a = self.random_agg()
            lit = self.gen.lit(a.type if a.type != "Long" else "Int") if a.type != "String" else self.gen.lit("String")
            self.having = Cmp(r.choice(["==", "!=", "<", "<=", ">", ">="]), a, lit)
            if r.random() < 0.3:
                self.having = Logic(r.choice(["and", "or"]), self.having,
                                    Cmp(">", Agg("count", None, "Long"), Lit(r.choice([0, 1, 2]), "Int")))
        self.cols = list(self.keys) + self.aggs
        self.order = [(k, self.direction(k)) for k in self.keys]
        if r.random() < 0.3:
            self.order.insert(0, (self.aggs[0], self.direction(self.aggs[0])))
        elif r.random() < 0.2:
            # An aggregate that orders the groups without being selected.
            hidden = self.random_agg()
            self.order.insert(0, (hidden, self.direction(hidden)))
        self.distinct = False
        if r.random() < 0.3:
            self.offset = r.choice([None, 0, 1, 2, 9, -2])
            self.limit = r.choice([None, 0, 1, 2, 5, 50, -1])

    def random_agg(self):
        r, g = self.rng, self.gen
        g.join = self.source in ("join", "left")
        x_nullable = self.left
        k = r.random()
        if k < 0.2:
            return Agg("count", None, "Long")
        if k < 0.3:
            return Agg("count", Field("x", "s", "String", True), "Long")
        if k < 0.55:
            t = r.choice(["Int", "Long", "Double"])
            e = self.nullable_x(g.num(1, t))
            return Agg("sum", e, "Double" if t == "Double" else "Long")
        if k < 0.7:
            e = self.nullable_x(g.num(1))
            return Agg("avg", e, "Double")
        e = self.nullable_x(g.value(1)) if r.random() < 0.7 else self.nullable_x(g.num(0))
        if e.type == "Boolean":
            e = self.nullable_x(g.text(1))
        return Agg(r.choice(["min", "max"]), e, e.type)

    def nullable_x(self, e):
        if self.left:
            def mark(n):
                if isinstance(n, Field) and n.alias == "x":
                    n.nullable = True
                for c in n.children():
                    mark(c)
            mark(e)
        return e

    def expected_groups(self):
        kept = truth_rows(self.envs(), self.where)
        groups = []
        if self.keys:
            for e in kept:
                kv = [k.ev(e) for k in self.keys]
                for gk, members in groups:
                    if all(same_key(a, b) for a, b in zip(kv, gk)):
                        members.append(e)
                        break
                else:
                    groups.append((kv, [e]))
        else:
            groups.append(([], kept))
        # Every group's having is tested before the kept groups are selected.
        if self.having is not None:
            groups = [(kv, members) for kv, members in groups
                      if self.having.ev(members[0] if members else {}, members) is True]
        out = []
        for kv, members in groups:
            rep = members[0] if members else {}
            row = list(kv) + [a.ev(rep, members) for a in self.aggs]
            try:
                row += [k.ev(rep, members) for k, _ in self.order if not any(k is c for c in self.cols)]
            except QueryError:
                raise Unmodelled("an ordering aggregate that is not selected raises")
            out.append(row)
        if self.order:
            idx = {id(c): n for n, c in enumerate(self.cols)}
            for k, _ in self.order:
                if id(k) not in idx:
                    idx[id(k)] = len(idx)
            out = sort_rows(out, self.order, lambda row, k: row[idx[id(k)]])
        out = [row[:len(self.cols)] for row in out]
        ordered = bool(self.order) and bool(self.keys)
        if not self.keys:
            ordered = True
        if not ordered:
            self.offset = self.limit = None
        return ordered, page(out, self.offset, self.limit)

    def expected_values(self):
        """The values the query gives, a null where it gives one."""
        try:
            ordered, rows = self.expected_groups() if self.grouped else self.expected_rows()
        except QueryError as err:
            return ("error", str(err))
        return ("rows", ordered, rows)

    def read_rows(self, exp, single):
        """The rows as the script reads them: a single column of a primitive
        type cannot hold a null (the query fails on it), and a tuple's null
        element of a primitive type reads as its zero. A grouped query's
        keys are typed as they are, its aggregates as Object (those that may
        be null) or Long (a count)."""
        if exp[0] != "rows":
            return exp
        types = [c.type for c in self.cols] if not self.grouped else \
            [k.type for k in self.keys] + ["Object"] * len(self.aggs)
        if single:
            if types[0] in PRIMITIVE_ZEROS and any(row[0] is None for row in exp[2]):
                return ("error", "Invalid cast: null -> " + types[0])
            return exp
        return ("rows", exp[1], [[PRIMITIVE_ZEROS.get(t) if v is None else v for v, t in zip(row, types + ["Long"])]
                                 for row in exp[2]])

    def expected(self):
        return self.read_rows(self.expected_values(), len(self.cols) == 1)

    def expected_grouped_shape(self):
        """The row query grouped by its id, columns and ordering keys: every
        key is read for every row the where keeps."""
        try:
            for e in truth_rows(self.envs(), self.where):
                for c in self.cols + [k for k, _ in self.order_text]:
                    c.ev(e)
        except QueryError as err:
            return ("error", str(err))
        values = self.expected_values()
        if values[0] == "error":
            return values
        return self.read_rows(("rows", values[1], [row + [1] for row in values[2]]), False)

    # -- writing
    def shapes(self):
        names = ["plain", "exists"]
        if not self.grouped and not self.distinct:
            names.append("grouped")
        return names

    def zv_lines(self, shape):
        """The query block's lines (indented four spaces inside 'query:')."""
        cols = list(self.cols)
        if shape == "grouped":
            cols = cols + [Agg("count", None, "Long")]
        lines = ["select " + ("distinct " if self.distinct else "") + ", ".join(c.zv() for c in cols)]
        lines += self.from_lines()
        where = self.where
        exists = None
        if shape == "exists":
            if self.source == "selfright":
                exists = ExistsOver("stock", "t", Cmp("==", Field("t", "id", "Long", False),
                                                      Field("y", "id", "Long", False)), [], False)
            elif self.source == "selffull":
                exists = ExistsOver("stock", "t", Logic("or", Cmp("==", Field("t", "id", "Long", False),
                                                                  Field("x", "id", "Long", True)),
                                                        Cmp("==", Field("t", "id", "Long", False),
                                                            Field("y", "id", "Long", True))), [], False)
            elif self.left:
                exists = ExistsOver("owners", "p", Cmp("==", Field("p", "id", "Long", False),
                                                       Field("o", "id", "Long", False)), [], False)
            else:
                exists = ExistsOver("stock", "t", Cmp("==", Field("t", "id", "Long", False),
                                                      Field("x", "id", "Long", False)), [], False)
        conj = []
        if where is not None:
            conj.append(where)
        if exists is not None:
            conj.append(exists)
        if conj:
            lines += self.where_lines(conj)
        keys = None
        if self.grouped:
            keys = self.keys
        elif shape == "grouped":
            keys = [Field("x", "id", "Long", False)] + ([Field("o", "id", "Long", False)] if g_join(self) else [])
            if self.peering is not None:
                keys.append(Field("y", "id", "Long", self.source == "selfleft"))
            for c in self.cols + [k for k, _ in self.order_text]:
                if not any(c is k for k in keys):
                    keys.append(c)
        if keys:
            lines.append("group by " + ", ".join(k.zv() for k in keys))
        if self.grouped and self.having is not None:
            lines.append("having " + self.having.zv())
        order = self.order_text if not self.grouped else self.order
        if order:
            lines.append("order by " + ", ".join(k.zv() + d for k, d in order))
        if self.offset is not None:
            lines.append("offset %d" % self.offset)
        if self.limit is not None:
            lines.append("limit %d" % self.limit)
        return lines, len(cols)

    def where_lines(self, conj):
        """A where over the conjuncts; an exists is written over lines of its own."""
        text = "where "
        out = []
        for n, c in enumerate(conj):
            if n:
                text += " and "
            if isinstance(c, ExistsOver):
                sub = c.zv_lines(8)
                text += sub[0]
                out.append(text)
                out.extend(l[4:] for l in sub[1:-1])
                text = sub[-1][4:]
            elif isinstance(c, Logic) and isinstance(c.b, ExistsOver):
                text += "(" + c.a.zv() + " and "
                sub = c.b.zv_lines(8)
                text += sub[0]
                out.append(text)
                out.extend(l[4:] for l in sub[1:-1])
                text = sub[-1][4:] + ")"
            else:
                text += c.zv()
        out.append(text)
        return out


# What a null reads as in a tuple element of each primitive type.
PRIMITIVE_ZEROS = {"Boolean": False, "Int": 0, "Long": 0, "Double": 0.0}


def cell_text(v):
    if v is None:
        return "NULL"
    if is_nan(v):
        return "NaN"
    if isinstance(v, bool):
        return "true" if v else "false"
    if isinstance(v, float):
        return "%.17g" % v
    return str(v)


PRELUDE = '''import zolv.collections
import zolv.data

class Item:
    @Id
    property id as Long
    property a as Int
    property b as Long
    property d as Double
    property f as Boolean
    property s as String
    Item(id as Long, a as Int, b as Long, d as Double, f as Boolean, s as String):
        this.id = id
        this.a = a
        this.b = b
        this.d = d
        this.f = f
        this.s = s

class Owner:
    @Id
    property id as Long
    property lvl as Int
    property name as String
    @OneToMany
    property items as ArrayList<Item>
    Owner(id as Long, lvl as Int, name as String):
        this.id = id
        this.lvl = lvl
        this.name = name
        this.items = ArrayList<Item>()

def show(values... as Object):
    text = ""
    first = true
    for v in values:
        if not first:
            text += " | "
        first = false
        if v == null:
            text += "NULL"
        elif v is Double:
            # (a NaN of either sign)
            d = Double(v)
            text += "NaN" if d != d else f"{d:.17g}"
        else:
            text += String(v)
    print(text)
'''


def zv_value(v, type_):
    return Lit(v, type_).zv()


class Change:
    """A change of the tables between two runs of one query block: a member
    of an item set to another value, or a new item (held by an owner or
    not). `apply` and `undo` change the model's tables; `zv_apply` and
    `zv_undo` the script's."""

    def __init__(self, rng, tables):
        self.tables = tables
        items = tables.items
        if items and rng.random() < 0.6:
            self.kind = "member"
            self.index = rng.randrange(len(items))
            self.name, t = rng.choice(ITEM_FIELDS)
            pool = {"Int": INT_VALUES, "Long": LONG_VALUES, "Double": tables.doubles, "Boolean": [False, True],
                    "String": TEXT_VALUES + (WIDE_TEXTS if tables.wide else [])}[t]
            self.type = t
            self.value = rng.choice(pool)
            self.old = items[self.index][self.name]
        else:
            self.kind = "item"
            self.item = {"id": len(items) + 1, "a": rng.choice(INT_VALUES), "b": rng.choice(LONG_VALUES),
                         "d": rng.choice(tables.doubles), "f": rng.random() < 0.5, "s": rng.choice(TEXT_VALUES),
                         "owner": None}
            self.owner = rng.randrange(len(tables.owners)) if tables.owners and rng.random() < 0.7 else None

    def apply(self):
        t = self.tables
        if self.kind == "member":
            t.items[self.index][self.name] = self.value
            return
        t.items.append(self.item)
        if self.owner is not None:
            t.owners[self.owner]["items"].append(self.item)
            self.item["owner"] = t.owners[self.owner]

    def undo(self):
        t = self.tables
        if self.kind == "member":
            t.items[self.index][self.name] = self.old
            return
        t.items.pop()
        if self.owner is not None:
            t.owners[self.owner]["items"].pop()

    def zv_apply(self):
        if self.kind == "member":
            return ["stock[%d].%s = %s" % (self.index, self.name, zv_value(self.value, self.type))]
        it = self.item
        out = ["stock.add(Item(%d, %d, %d, %s, %s, %s))" % (
            it["id"], it["a"], it["b"], zv_double(it["d"]), "true" if it["f"] else "false", zv_value(it["s"], "String"))]
        if self.owner is not None:
            out.append("owners[%d].items.add(stock[%d])" % (self.owner, it["id"] - 1))
        return out

    def zv_undo(self):
        if self.kind == "member":
            return ["stock[%d].%s = %s" % (self.index, self.name, zv_value(self.old, self.type))]
        out = ["stock.removeAt(stock.size - 1)"]
        if self.owner is not None:
            out.append("owners[%d].items.removeAt(owners[%d].items.size - 1)" % (self.owner, self.owner))
        return out


class Script:
    def __init__(self, seed_text, queries=8):
        self.seed_text = seed_text
        rng = random.Random(seed_text)
        self.tables = Tables(rng)
        self.queries = []
        for i in range(queries):
            for attempt in range(5):
                q = Query(rng, self.tables, i)
                try:
                    q.exp = q.expected()
                except Unmodelled:
                    continue
                self.queries.append(q)
                break
        # Some queries run twice more in a loop, the tables changed between
        # the two runs: the second run must see the change.
        for q in self.queries:
            q.again = None
            if rng.random() < 0.3:
                change = Change(rng, self.tables)
                change.apply()
                try:
                    again = q.expected()
                except Unmodelled:
                    again = None
                finally:
                    change.undo()
                if again is not None:
                    q.again, q.again_exp = change, again

    def zv(self):
        t = self.tables
        out = [PRELUDE, "stock = ArrayList<Item>()", "owners = ArrayList<Owner>()", "peers = Query<Item>(stock)"]
        for o in t.owners:
            out.append("owners.add(Owner(%d, %d, %s))" % (o["id"], o["lvl"], zv_value(o["name"], "String")))
        for it in t.items:
            out.append("stock.add(Item(%d, %d, %d, %s, %s, %s))" % (
                it["id"], it["a"], it["b"], zv_double(it["d"]), "true" if it["f"] else "false", zv_value(it["s"], "String")))
            if it["owner"] is not None:
                out.append("owners[%d].items.add(stock[%d])" % (t.owners.index(it["owner"]), it["id"] - 1))
        for q in self.queries:
            for name, values in q.gen.lists:
                out.append("%s = ArrayList<Int>()" % name)
                for v in values:
                    out.append("%s.add(%d)" % (name, v))
            for shape in q.shapes():
                out.append('print("== q%d %s")' % (q.index, shape))
                out.extend(self.zv_run(q, shape, ""))
            if q.again is not None:
                out.append("for round = 1 to 2:")
                out.append('    print("== q%d again" + String(round))' % q.index)
                out.extend(self.zv_run(q, "plain", "    "))
                out.append("    if round == 1:")
                out.extend("        " + l for l in q.again.zv_apply())
                out.extend(q.again.zv_undo())
        return "\n".join(out) + "\n"

    def zv_run(self, q, shape, pad):
        lines, ncols = q.zv_lines(shape)
        out = ["try:", "    q = query:"]
        out.extend("        " + l for l in lines)
        out.append("    for r in q.toList():")
        if ncols == 1:
            out.append("        show(r)")
        else:
            out.append("        show(%s)" % ", ".join("r[%d]" % i for i in range(ncols)))
        out.append("catch e as Exception:")
        out.append('    print("!! " + e.message)')
        return [pad + l for l in out]

    def sections(self):
        """(name, expected) per printed section."""
        out = []
        for q in self.queries:
            for shape in q.shapes():
                exp = q.expected_grouped_shape() if shape == "grouped" else q.exp
                out.append(("q%d %s" % (q.index, shape), exp))
            if q.again is not None:
                out.append(("q%d again1" % q.index, q.exp))
                out.append(("q%d again2" % q.index, q.again_exp))
        return out


def parse_sections(text):
    sections, name = [], None
    for line in text.splitlines():
        if line.startswith("== "):
            sections.append([line[3:], []])
        elif sections:
            sections[-1][1].append(line)
        else:
            return None
    return sections


OVERFLOWS = ("ZQL signed arithmetic overflow", "ZQL signed aggregate overflow")


def judge(script, output):
    """The first differences of a run's output from the model, as texts."""
    got = parse_sections(output)
    if got is None:
        return ["output before the first section"]
    want = script.sections()
    problems = []
    if [n for n, _ in got] != [n for n, _ in want]:
        problems.append("sections differ: %s against %s" % ([n for n, _ in got][:40], [n for n, _ in want][:40]))
    for (name, lines), (_, exp) in zip(got, want):
        if exp[0] == "error":
            expected = ["!! " + exp[1]]
            ordered = True
            # Which of two overflows a grouped query meets first depends on
            # the order it computes its aggregates in.
            if exp[1] in OVERFLOWS and len(lines) == 1 and lines[0][3:] in OVERFLOWS:
                continue
        else:
            expected = [" | ".join(cell_text(v) for v in row) for row in exp[2]]
            ordered = exp[1]
        if (lines != expected) if ordered else (sorted(lines) != sorted(expected)):
            problems.append("== %s\n  zolvw: %s\n  model: %s" % (name, lines, expected))
    return problems
