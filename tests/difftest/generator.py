"""A generator of small well-typed Zolv programs over the core of the
language, each with its python3 twin (program.py writes both).

Programs are built from one random.Random seeded by the caller, so a seed
names a program for good. Every expression is made for a type the
generator asks for, from the variables that are in scope with that type,
so programs type-check by construction. Where Zolv's rules differ from
python's the twin calls zolvtwin.py; constructs whose Zolv meaning the
model does not fix are not generated at all (comparisons of texts by
order, the iteration order of maps and sets,
user objects inside printed collections).

KNOWN_FAULTS names constructs that Zolv gets wrong today and that are
being fixed elsewhere: the generator leaves them out unless asked to
generate them (`Generator(..., known_faults=True)`), so the fixed-seed run
stays green. Move a name to FIXED_FAULTS once its fix has landed.
"""
import random
import re

import zolvtwin

from zolvtwin import DOUBLE_TEXTS
from classscene import class_scene
from deepscene import deep_scene
from program import (INT, LONG, DBL, BOOL, STR, OBJ, NUMERIC, PRIMITIVE, NARROW, NARROW_INTEGRAL, FLOAT, UINT, ULONG, narrow_lit, List, Map, SortedMap, is_sorted_map, Set, Class, Fn, Gen, Iface,
                     is_list, is_map, is_set, is_class, is_fn, is_gen, is_iface, ztype, bits, Expr, VarInfo, var_expr,
                     GenericClassDef, LambdaExpr, literal, str_lit, int_lit, long_lit, dbl_lit, bool_lit, zstring_literal, Stmt, If,
                     While, ForRange, ForEach, Try, NestedDef, FuncDef, GenericFnDef, ClassDef, InterfaceDef, Program)

# Constructs left out while their faults are open, each with the smallest
# program that shows it.
KNOWN_FAULTS = {
}

# Faults whose fixes have landed: their constructs are generated as often as
# while they were asked for, so that the fixes stay watched.
FIXED_FAULTS = {
    "unwritten_field_equality",
    "generic_local_named_like_global",
    "list_reassigned_from_itself",
    "raising_call_overwrites_target",
    "postfix_step_in_lambda",
    "object_text_tostring",
    "null_test_tostring",
    "sibling_class_list",
    "lambda_calls_captured_function",
    "lambda_collection_operators",
    "lambda_long_local_step",
    "lambda_parameter_step",
    # A slice of a list a call returns, read in a lambda body
    # (p.split("b")[0:].size): typed as that list, not as an Object.
    "lambda_list_slice",
}

# The share of programs with a scene of classes (classscene.py).
CLASS_SCENE_SHARE = 0.3
# The share with a scene of recursion, deeper generics and closures
# (deepscene.py), chosen on a stream of its own.
DEEP_SCENE_SHARE = 0.35

# Faults this tester found that are not fixed yet, left out the same way.
OPEN_FAULTS = {
}

KEYS = ["a", "b", "c", "k", "zz"]
NARROW_SHARE = 0.3
# Values of the narrow and unsigned types: the ends of each range, their
# neighbours and the values where the signed twin wraps.
NARROW_EDGES = {
    "Byte": [0, 1, 2, 127, 128, 200, 254, 255],
    "SByte": [-128, -127, -1, 0, 1, 2, 100, 126, 127],
    "Short": [-32768, -32767, -300, -1, 0, 1, 255, 256, 32766, 32767],
    "UShort": [0, 1, 2, 255, 256, 32767, 32768, 65534, 65535],
    "UInt": [0, 1, 2, 7, 65536, 2147483647, 2147483648, 4294967294, 4294967295],
    "ULong": [0, 1, 3, 4294967295, 4294967296, 9223372036854775807, 9223372036854775808, 18446744073709551614,
              18446744073709551615],
}
# Floats: tenths that Float rounds, the end of its exact integers, its
# largest and smallest values.
FLOATS = [0.0, 0.5, 1.5, 0.1, 0.2, 0.3, 3.0, -2.5, 100.25, 16777216.0, 16777217.0, 3.4028234663852886e+38,
          1.401298464324817e-45, 1.1754943508222875e-38, 123456.789, 1e10, 7.0, -0.75]
# Texts handed to the narrow types' parsers besides NUMBER_TEXTS: each type's
# ends and one past them.
NARROW_TEXTS = ["255", "256", "-128", "-129", "127", "128", "32767", "32768", "-32768", "-32769", "65535", "65536",
                "4294967295", "4294967296", "18446744073709551615", "18446744073709551616", "-1", "0"]
# Class patterns counted over a text that ends in non-ASCII characters: each
# member is a whole character, a class is the union of its members, \w, \d
# and \s are ASCII, and only ASCII letters fold. None matches the empty text.
REGEX_CLASSES = ["[é-ü]+", "[a-\\u00e9]+", "[\\x41-\\u00e9]+", "[\\W\\D]+", "[^\\W\\D]+", "[^a-zé]+", "[\\s€]+",
                 "[^\\s]+", "\\W+", "[ä-ü\\d]+", "é+", "[^\\x00-\\x7F]+", "[A-z]+", "[\\S\\W]", "[^\\Wé]+", "[日-本a]+",
                 "[^\\d\\s]+", "[\\t-é]+"]
NON_ASCII_WORDS = ["été", "naïve café", "€1€", "日本語", "Ü_ü", "ÿĀ", "Ab é9", "\tà\n"]
WORDS = ["", "a", "b", "ab", "abc", "xyz", "hello", "a,b", "x y", " pad ", "q-r-s", "Zolv", "AbC", "aaa",
         "tab\there", "q\"uote", "back\\slash", "new\nline", "0", "-1", "été", "naïve ß", "日本", "Ü-€"]
SEPARATORS = [",", " ", "-", "a", "b"]
DOUBLES = [0.0, 0.5, 1.5, 2.25, -1.25, 0.1, 0.2, 3.0, 10.0, 100.0, 1234.5, 0.001, 2.5, -0.5, 7.75, 1000000.0]
# Doubles written with exponents and at the ends of the range: texts in
# exponent form, the smallest subnormal, products that overflow to inf.
WIDE_DOUBLES = [1e-05, 1.5e-07, 1e+20, 123456.0, 1234567.0, 0.30000000000000004, 5e-324, 1.7976931348623157e+308,
                -2.5e+300, 9007199254740993.0, 0.0001]
BIG_INTS = [2147483647, -2147483647, 1073741824, 65536, 46341, 100000, 1 << 20, 999999937]
BIG_LONGS = [9223372036854775807, -9223372036854775807, 4294967296, 5000000000, 3037000500, 1 << 40]
# Texts handed to Int(), Long() and Double(): signs, blanks before and after,
# the ends of the ranges and one past them, and what no number is.
NUMBER_TEXTS = ["42", " 7", "+3", "-0", "12a", "", "7 ", "\t-5", "2147483647", "2147483648", "-2147483648",
                "-2147483649", "9223372036854775807", "9223372036854775808", "-9223372036854775808",
                "99999999999999999999", "0x10", "1_000", "1.5", "٣", "--1", "+-2", "007"]


class Scope:
    def __init__(self):
        self.vars = []


class Generator:
    def __init__(self, seed, known_faults=False, size=1.0):
        self.rng = random.Random(seed)
        self.seed = seed
        self.allow_known = known_faults
        self.size = size
        self.counter = 0
        self.prog = Program()
        self.scopes = []
        self.func = None  # FuncDef whose body is being made
        self.cls = None  # ClassDef whose methods are being made
        self.loop_depth = 0
        self.lambda_params = None  # list of VarInfo inside a lambda body
        self.fstring_depth = 0
        self.comprehension_depth = 0
        self.lines_left = 0
        self.method_rank = 0
        # A share of the programs holds the narrow, unsigned and Float types
        # too; the choice has its own stream, so the other programs stay as
        # they were.
        self.narrow = random.Random("narrow:%s" % seed).random() < NARROW_SHARE

    # ---- helpers ---------------------------------------------------------

    def outside(self, weight):
        """The weight of a construct that a lambda body cannot hold: the body of
        a lambda is evaluated by the runtime's interpreter of lambda trees, which
        has no bitwise operators, no built-in calls but sqrt and print, no
        comprehensions and no conversion constructors."""
        return 0 if self.lambda_params is not None else weight

    def known(self, name):
        """May the program hold the construct of this known (or open) fault?
        A fault whose fix has landed is in FIXED_FAULTS: always."""
        if name in FIXED_FAULTS:
            return True
        assert name in KNOWN_FAULTS or name in OPEN_FAULTS
        return self.allow_known

    def fresh(self, prefix):
        self.counter += 1
        return "%s%d" % (prefix, self.counter)

    def chance(self, p):
        return self.rng.random() < p

    def pick(self, seq):
        return self.rng.choice(seq)

    def weighted(self, options):
        """options: (weight, thunk); tries them in a weighted order until one gives a value."""
        options = [o for o in options if o[0] > 0]
        while options:
            total = sum(w for w, _ in options)
            r = self.rng.random() * total
            for i, (w, thunk) in enumerate(options):
                r -= w
                if r <= 0:
                    break
            result = options[i][1]()
            if result is not None:
                return result
            del options[i]
        return None

    def visible(self, pred=lambda v: True):
        out = []
        for s in self.scopes:
            out += [v for v in s.vars if pred(v)]
        if self.lambda_params is not None:
            out += [v for v in self.lambda_params if pred(v)]
        return out

    def declare(self, v):
        self.scopes[-1].vars.append(v)
        return v

    def push(self):
        self.scopes.append(Scope())

    def pop(self):
        self.scopes.pop()

    def prim_type(self, with_string=True):
        options = [INT, INT, INT, DBL, BOOL, LONG] + ([STR, STR] if with_string else [])
        if self.narrow and self.chance(0.35):
            return self.narrow_type()
        return self.pick(options)

    def value_type(self):
        """A type a variable may have."""
        r = self.rng.random()
        if r < 0.55:
            return self.prim_type()
        if r < 0.8:
            if self.narrow and self.chance(0.3):
                return List(self.narrow_type())
            return List(self.pick([INT, INT, STR, DBL, BOOL, LONG]))
        if r < 0.9:
            vt = self.pick([INT, INT, STR, DBL, List(INT), List(STR), List(INT), List(STR)])
            if self.narrow and self.chance(0.3):
                vt = self.narrow_type()
            return SortedMap(vt) if self.chance(0.4) else Map(vt)
        if r < 0.95:
            return Set(self.pick([INT, STR]))
        return List(self.pick([INT, STR]))

    # ---- expressions -----------------------------------------------------

    def expr(self, t, depth):
        if depth <= 0 or self.chance(0.2):
            leaf = self.leaf(t)
            if leaf is not None:
                return leaf
        e = None
        if self.prog.generics and t in PRIMITIVE and self.chance(0.15):
            # A read of a generic holder over t, where there is one.
            e = self.generic_value(t)
            if e is not None:
                return e
        if t in PRIMITIVE and self.lambda_params is None and not self.fstring_depth and self.chance(0.025):
            e = self.generic_call(t, depth)
            if e is not None:
                return e
        if t == INT:
            e = self.int_expr(depth)
        elif t == LONG:
            e = self.long_expr(depth)
        elif t == DBL:
            e = self.double_expr(depth)
        elif t == BOOL:
            e = self.bool_expr(depth)
        elif t == STR:
            e = self.string_expr(depth)
        elif t in NARROW:
            e = self.narrow_expr(t, depth)
        elif is_list(t):
            e = self.list_expr(t, depth)
        elif is_map(t):
            e = self.map_literal(t, depth)
        elif is_set(t):
            e = self.set_literal(t, depth)
        elif is_class(t):
            e = self.object_expr(t, depth)
        elif is_iface(t):
            e = self.implementing(t, depth)
        elif is_fn(t):
            e = self.lambda_expr(t, depth)
        elif is_gen(t):
            e = self.generic_new(t, depth)
        elif t == OBJ:
            e = self.expr(self.prim_type(), depth)
        if e is None:
            e = self.leaf(t, force=True)
        return e

    def leaf(self, t, force=False):
        vs = self.visible(lambda v: v.t == t and self.readable(v))
        if vs and (self.chance(0.65) or force):
            return var_expr(self.pick(vs))
        return self.literal(t, force)

    def readable(self, v):
        if self.lambda_params is not None and v.celled and v not in self.lambda_params:
            return False
        return True

    def literal(self, t, force=False):
        if t == INT:
            if self.chance(0.01):
                return int_lit(-2147483648)
            if self.chance(0.1):
                return int_lit(self.pick(BIG_INTS) * self.pick([1, -1]))
            return int_lit(self.rng.randint(-5, 12))
        if t == LONG:
            if self.chance(0.02):
                return long_lit(-9223372036854775808)
            if self.chance(0.25):
                return long_lit(self.pick(BIG_LONGS) * self.pick([1, -1]))
            return long_lit(self.rng.randint(-5, 40))
        if t == DBL:
            if self.chance(0.08):
                return dbl_lit(self.pick(WIDE_DOUBLES))
            if self.chance(0.5):
                return dbl_lit(self.pick(DOUBLES))
            return dbl_lit(round(self.rng.uniform(-50, 50), self.pick([0, 1, 2, 3])))
        if t == BOOL:
            return bool_lit(self.chance(0.5))
        if t == STR:
            return str_lit(self.pick(WORDS))
        if t in NARROW:
            return self.narrow_literal(t)
        if is_list(t) and (t[1] in PRIMITIVE):
            n = self.rng.randint(1, 4)
            return self.list_literal(t, 0, n)
        if is_map(t):
            return self.map_literal(t, 0)
        if is_set(t):
            return self.set_literal(t, 0)
        if is_class(t):
            return self.construct(self.find_class(t[1]), 0) if force else None
        if is_iface(t):
            return self.implementing(t, 0) if force else None
        if is_fn(t):
            return self.lambda_expr(t, 1) if force else None
        if is_gen(t):
            return self.generic_new(t, 0) if force else None
        if t == OBJ:
            return self.literal(self.prim_type(), force)
        if is_list(t):
            return self.list_literal(t, 0, self.rng.randint(1, 3))
        return None

    def binary(self, t, op, a, b, pyf, tags=()):
        return Expr(t, lambda k: "(%s %s %s)" % (k[0], op, k[1]), pyf, [a, b], tags=tags)

    def nonzero_divisor(self, t, depth):
        """A divisor that is no constant zero (Zolv refuses those at compile time)."""
        for _ in range(6):
            e = self.expr(t, depth)
            if not e.has_tag("var") and not e.has_tag("call"):
                value = constant_value(e)
                if value is None or value == 0:
                    continue
            return e
        return int_lit(3) if t == INT else (long_lit(3) if t == LONG else dbl_lit(2.0))

    def call_candidates(self, t):
        """Calls of the program's functions, lambdas and methods that give t."""
        out = []
        for f in self.prog.functions:
            if f.ret == t and f is not self.func:
                out.append(lambda f=f: self.call_function(f))
        for v in self.nested_calls(t):
            out.append(lambda v=v: self.call_nested(v))
        for v in self.visible(lambda v: is_fn(v.t) and v.t[2] == t and self.readable(v)):
            if self.lambda_params is not None and not self.known("lambda_calls_captured_function"):
                continue
            out.append(lambda v=v: self.call_lambda_var(v))
        return out

    # ---- the narrow, unsigned and Float types -------------------------------

    def narrow_literal(self, t):
        if t == FLOAT:
            if self.chance(0.3):
                return narrow_lit(t, round(self.rng.uniform(-20, 20), self.pick([0, 1, 2])))
            return narrow_lit(t, self.pick(FLOATS) * (1 if self.chance(0.8) else -1))
        lo, hi = zolvtwin.ztyperange(t)
        if self.chance(0.4):
            return narrow_lit(t, self.rng.randint(max(lo, -5), min(hi, 12)))
        return narrow_lit(t, self.pick(NARROW_EDGES[t]))

    def narrow_operand_types(self, t, integral_only=False):
        """Pairs of operand types whose common type is t."""
        pool = [x for x in NARROW + (INT, LONG) if not (integral_only and x == FLOAT)]
        pairs = [(a, b) for a in pool for b in pool if zolvtwin.zpromote(a, b) == t]
        same = [(a, b) for a, b in pairs if a == b]
        return self.pick(same) if same and self.chance(0.4) else self.pick(pairs)

    def narrow_divisor(self, t, d):
        """A divisor of type t that is no constant zero (refused when compiled)."""
        e = self.expr(t, d)
        if not e.has_tag("var") and not e.has_tag("call") and constant_value(e) in (None, 0, 0.0):
            e = narrow_lit(t, 3) if t in NARROW else (int_lit(3) if t == INT else long_lit(3))
        return e

    def narrow_arith(self, t, d):
        """a op b whose common type is t, its operands of that type or below."""
        op = self.pick("+-*" if t == FLOAT or self.chance(0.7) else ["//", "%"])
        if t == FLOAT and self.chance(0.15):
            op = "%"
        a, b = self.narrow_operand_types(t, integral_only=op == "//")
        if op in ("//", "%"):
            left, right = self.expr(a, d - 1), self.narrow_divisor(b, d - 1)
            tags = ("raises", "divide")
        else:
            left, right = self.expr(a, d - 1), self.expr(b, d - 1)
            tags = ()
        return Expr(t, lambda k: "(%s %s %s)" % (k[0], op, k[1]),
                    lambda k: "znum(%r, %s, %s, %r)" % (op, k[0], k[1], t), [left, right], tags=tags)

    def narrow_conversion(self, t, d):
        """T(x) of a number of another type: in range or ValueException; a
        constant argument is checked when compiled."""
        src = self.pick([x for x in NARROW + (INT, LONG, DBL) if x != t])
        e = self.expr(src, d - 1)
        if not e.has_tag("var") and not e.has_tag("call"):
            try:
                zolvtwin.zconvert(constant_value(e), t)
            except BaseException:
                return None
        py = "zconvert(%s, %r)" % ("%s", t)
        return Expr(t, lambda k: "%s(%s)" % (t, k[0]), lambda k: py % k[0], [e], tags=("raises",))

    def narrow_parse(self, t):
        if self.fstring_depth:
            return None
        if t == FLOAT:
            return Expr(t, lambda k: "Float(%s)" % k[0], lambda k: "zparsefloat(%s)" % k[0],
                        [str_lit(self.pick(sorted(DOUBLE_TEXTS) + sorted(zolvtwin.FLOAT_TEXTS)))], tags=("raises",))
        text = self.pick(NARROW_TEXTS + NUMBER_TEXTS)
        return Expr(t, lambda k: "%s(%s)" % (t, k[0]), lambda k: "zparsenum(%s, %r)" % (k[0], t), [str_lit(text)],
                    tags=("raises",))

    def narrow_bitwise(self, t, d):
        pairs = [(a, b) for a in NARROW_INTEGRAL + (INT, LONG) for b in NARROW_INTEGRAL + (INT, LONG)
                 if zolvtwin.zbitwise_type(a, b) == t]
        a, b = self.pick(pairs)
        op = self.pick(["&", "|", "^"])
        return Expr(t, lambda k: "(%s %s %s)" % (k[0], op, k[1]),
                    lambda k: "zw(%s %s %s, %r)" % (k[0], op, k[1], t), [self.expr(a, d - 1), self.expr(b, d - 1)])

    def narrow_shift(self, t, d):
        """a << n and a >> n: mostly a count below the width, at times one at
        or past it, or one the code computes (a count outside raises)."""
        width = zolvtwin.INTEGRAL[t][0]
        op = self.pick(["<<", ">>"])
        r = self.rng.random()
        if r < 0.75:
            count = int_lit(self.rng.randint(0, width - 1))
        elif r < 0.85:
            count = int_lit(self.pick([width, width + 1, -1]))
        else:
            count = self.expr(INT, d - 1)
        return Expr(t, lambda k: "(%s %s %s)" % (k[0], op, k[1]), lambda k: "zshift(%r, %s, %s, %r)" % (op, k[0], k[1], t),
                    [self.expr(t, d - 1), count], tags=("raises",))

    def narrow_expr(self, t, d):
        """An expression of a narrow, unsigned or Float type (or, asked for
        Int or Long, one that mixes them in)."""
        if self.lambda_params is not None or self.comprehension_depth:
            return self.leaf(t, force=True)
        integral = t != FLOAT
        opts = [
            (3, lambda: self.narrow_arith(t, d)),
            (1.5, lambda: self.narrow_conversion(t, d)),
            (0.5 if not self.fstring_depth else 0, lambda: self.narrow_parse(t)),
            (0.8 if integral else 0, lambda: self.narrow_bitwise(t, d)),
            (0.6 if integral else 0, lambda: self.narrow_shift(t, d)),
        ]
        if t in NARROW:
            opts += [
                (0.6 if t != UINT else 0, lambda: Expr(t, lambda k: "(- %s)" % k[0],
                                   lambda k: ("(-%s)" if t == FLOAT else "zw(-%s, %r)" % ("%s", t)) % k[0],
                                   [self.expr(t, d - 1)])),
                (0.4 if integral else 0, lambda: Expr(t, lambda k: "(~%s)" % k[0], lambda k: "zw(~%s, %r)" % (k[0], t),
                                                      [self.expr(t, d - 1)])),
                (0.5 if t in (UINT, ULONG) else 0, lambda: self.narrow_power(t, d)),
                (1, lambda: self.element_of(t, d)),
                (0.5, lambda: self.map_read(t, d)),
                (0.5, lambda: self.cond(t, d)),
                (1, lambda: self.member_read(t, d)),
            ]
            opts += [(1.5, c) for c in self.call_candidates(t)]
        held = self.visible(lambda v: v.t == OBJ and v.extra == t and self.readable(v))
        if held:
            # A value held as an Object, read back through a cast to its type.
            opts.append((1.5, lambda: Expr(t, lambda k: "(%s as %s)" % (k[0], t), lambda k: k[0],
                                           [var_expr(self.pick(held))])))
        if t == INT:
            # The negation of a UInt is an Int.
            opts.append((0.5, lambda: Expr(INT, lambda k: "(- %s)" % k[0], lambda k: "zw(-%s, 'Int')" % k[0],
                                           [self.expr(UINT, d - 1)])))
        e = self.weighted(opts)
        return e if e is not None else self.leaf(t, force=True)

    def narrow_power(self, t, d):
        e = self.rng.randint(0, 3)
        return Expr(t, lambda k: "(%s ** %d)" % (k[0], e), lambda k: "zw(%s ** %d, %r)" % (k[0], e, t),
                    [self.expr(t, d - 1)])

    def narrow_double(self, d):
        """a / b of two integers of the narrow types (a Double quotient), or
        Double(x) of a narrow value."""
        if self.chance(0.5):
            a, b = self.pick(NARROW_INTEGRAL + (INT,)), self.pick(NARROW_INTEGRAL)
            return Expr(DBL, lambda k: "(%s / %s)" % (k[0], k[1]), lambda k: "zdiv(%s, %s)" % (k[0], k[1]),
                        [self.expr(a, d - 1), self.narrow_divisor(b, d - 1)], tags=("raises", "divide"))
        held = self.visible(lambda v: v.t == OBJ and v.extra in NARROW and self.readable(v))
        if held and self.chance(0.4):
            # Double(o) of a narrow value held as an Object: its value, unsigned ones too.
            return Expr(DBL, lambda k: "Double(%s)" % k[0], lambda k: "dbl(%s)" % k[0], [var_expr(self.pick(held))])
        return Expr(DBL, lambda k: "Double(%s)" % k[0], lambda k: "dbl(%s)" % k[0], [self.expr(self.narrow_type(), d - 1)])

    def narrow_type(self):
        return self.pick(NARROW)

    def narrow_compare(self, d):
        """A comparison of two numbers of any types: by their values, so a
        negative signed value is below every unsigned one."""
        pool = NARROW + (INT, LONG, DBL)
        a, b = self.pick(pool), self.pick(pool)
        if self.chance(0.3):
            b = a
        op = self.pick(["==", "!=", "<", "<=", ">", ">="])
        return Expr(BOOL, lambda k: "(%s %s %s)" % (less_operand(k[0]) if op == "<" else k[0], op, k[1]),
                    lambda k: "(%s %s %s)" % (k[0], op, k[1]), [self.expr(a, d - 1), self.expr(b, d - 1)])

    def narrow_step(self, v):
        """v++, v-- and compound stores on a variable of a narrow type: the
        value computed at the common type, stored wrapped to the variable's."""
        t = v.t
        if t != FLOAT and self.chance(0.3):
            op = self.pick(["++", "--"])
            delta = 1 if op == "++" else -1
            return Stmt(lambda k: "%s%s" % (v.name, op), lambda k: "%s = zw(%s + %d, %r)" % (v.pyname(), v.pyname(), delta, t),
                        tags=("assign",))
        op = self.pick(["+=", "-=", "*="] + (["//=", "%="] if t != FLOAT else ["%="]))
        if t != FLOAT and self.chance(0.35):
            op = self.pick(["&=", "|=", "^=", "<<=", ">>=", "**="])
        # The value is of the variable's type or a small Int literal: a
        # wider value is refused as it would be in a plain assignment.
        if op in ("<<=", ">>="):
            e = int_lit(self.rng.randint(0, zolvtwin.INTEGRAL[t][0] - 1))
        elif op == "**=":
            e = int_lit(self.rng.randint(0, 3))
        elif self.chance(0.3):
            e = int_lit(self.rng.randint(1 if op in ("//=", "%=") else 0, 12))
        else:
            e = self.narrow_divisor(t, 1) if op in ("//=", "%=") else self.expr(t, 2)
        if not self.guard_raising(v, e):
            return None
        pf = lambda k: "__zvalue = %s; %s = zcompound(%r, %s, __zvalue, %r)" % (k[0], v.pyname(), op[:-1], v.pyname(), t)
        tags = ("assign", "divide") if op in ("//=", "%=") else ("assign",)
        return Stmt(lambda k: "%s %s %s" % (v.name, op, k[0]), pf, [e], tags=tags)

    def int_expr(self, d):
        sub = lambda: self.expr(INT, d - 1)
        opts = [
            (3, lambda: self.arith(INT, d)),
            (1, lambda: self.int_division(d)),
            (0.6, lambda: Expr(INT, negation, lambda k: "zneg(%s, 32)" % k[0], [sub()])),
            (self.outside(0.5), lambda: self.power(INT, d)),
            (self.outside(0.6), lambda: self.bit_op(d)),
            (1.5, lambda: self.size_of(d)),
            (self.outside(0.3), lambda: self.regex_count(d)),
            (2, lambda: self.element_of(INT, d)),
            (1, lambda: self.map_read(INT, d)),
            (0.7, lambda: self.index_of(d)),
            (0.5, lambda: self.cond(INT, d)),
            (self.outside(0.6), lambda: self.sum_of(INT, d)),
            (1.5, lambda: self.member_read(INT, d)),
            (self.outside(0.5) if not self.fstring_depth else 0, self.static_read),
            (self.outside(0.6), lambda: self.int_conversion(d)),
            ((self.outside(1.2) if self.narrow else 0), lambda: self.narrow_expr(INT, d)),
        ]
        opts += [(1.5, c) for c in self.call_candidates(INT)]
        return self.weighted(opts)

    def arith(self, t, d):
        op = self.pick("+-*")
        return Expr(t, lambda k: "(%s %s %s)" % (k[0], op, k[1]), lambda k: "w32(%s %s %s)" % (k[0], op, k[1]),
                    [self.expr(t, d - 1), self.expr(t, d - 1)])

    def int_division(self, d, t=INT):
        if self.chance(0.1):
            return self.smallest_by_minus_one(t)
        a = self.expr(t, d - 1)
        b = self.nonzero_divisor(t, d - 1) if self.chance(0.7) else self.expr(t, d - 1)
        if not b.has_tag("var") and not b.has_tag("call") and constant_value(b) in (None, 0):
            b = self.nonzero_divisor(t, d - 1)
        op = self.pick(["//", "%"])
        n = bits(t)
        fn = "zfloordiv" if op == "//" else "zmod"
        return Expr(t, lambda k: "(%s %s %s)" % (k[0], op, k[1]),
                    lambda k: "%s(%s, %s, %d)" % (fn, k[0], k[1], n), [a, b], tags=("raises", "divide"))

    def smallest_by_minus_one(self, t):
        """The smallest Int or Long by -1: `//` raises the floor-division
        overflow, `%` gives 0; each operand a constant the compiler folds or
        an element read when the program runs."""
        z, p = ("(-9223372036854775807L - 1L)", "(-9223372036854775807 - 1)") if t == LONG else \
            ("(-2147483647 - 1)", "(-2147483647 - 1)")
        one_z, one_p = ("(-1L)", "(-1)") if t == LONG else ("(-1)", "(-1)")
        if self.chance(0.5):
            z, p = "[%s][0]" % z, "[%s][0]" % p
        if self.chance(0.5):
            one_z, one_p = "[%s][0]" % one_z, "[%s][0]" % one_p
        op = self.pick(["//", "%"])
        fn = "zfloordiv" if op == "//" else "zmod"
        return Expr(t, lambda k: "(%s %s %s)" % (z, op, one_z), lambda k: "%s(%s, %s, %d)" % (fn, p, one_p, bits(t)),
                    [], tags=("raises", "divide"))

    def power(self, t, d):
        e = self.rng.randint(0, 3)
        return Expr(t, lambda k: "(%s ** %d)" % (k[0], e), lambda k: "zpow(%s, %d, %d)" % (k[0], e, bits(t)),
                    [self.expr(t, d - 1)])

    def bit_op(self, d):
        a = self.expr(INT, d - 1)
        r = self.rng.random()
        if r < 0.5:
            op = self.pick(["&", "|", "^"])
            return Expr(INT, lambda k: "(%s %s %s)" % (k[0], op, k[1]), lambda k: "(%s %s %s)" % (k[0], op, k[1]),
                        [a, self.expr(INT, d - 1)])
        if r < 0.75:
            n = self.rng.randint(0, 5)
            return Expr(INT, lambda k: "(%s << %d)" % (k[0], n), lambda k: "w32(%s << %d)" % (k[0], n), [a])
        if r < 0.9:
            n = self.rng.randint(0, 5)
            return Expr(INT, lambda k: "(%s >> %d)" % (k[0], n), lambda k: "(%s >> %d)" % (k[0], n), [a])
        return Expr(INT, lambda k: "(~%s)" % k[0], lambda k: "(~%s)" % k[0], [a])

    def regex_count(self, d):
        """RegEx(p, flags).findAll(s + "été").size: the matches of a class
        pattern over a text with non-ASCII characters (none in f-string
        fields)."""
        if self.fstring_depth:
            return None
        pattern = zstring_literal(self.pick(REGEX_CLASSES))
        flags = self.pick([0, 0, 1])
        tail = zstring_literal(self.pick(NON_ASCII_WORDS))
        return Expr(INT, lambda k: "RegEx(%s, %d).findAll(%s + %s).size" % (pattern, flags, k[0], tail),
                    lambda k: "zregex_count(%s, %d, %s + %s)" % (pattern, flags, k[0], tail), [self.expr(STR, d - 1)])

    def size_of(self, d):
        r = self.rng.random()
        if r < 0.4:
            return Expr(INT, lambda k: "%s.size" % k[0], lambda k: "len(%s)" % k[0], [self.expr(STR, d - 1)],
                        tags=("chain",))
        if r < 0.8:
            t = List(self.pick([INT, STR, DBL, BOOL]))
            return Expr(INT, lambda k: "%s.size" % k[0], lambda k: "len(%s)" % k[0], [self.expr(t, d - 1)],
                        tags=("chain",))
        vs = self.visible(lambda v: (is_map(v.t) or is_set(v.t)) and self.readable(v))
        if not vs:
            return None
        return Expr(INT, lambda k: "%s.size" % k[0], lambda k: "len(%s)" % k[0], [var_expr(self.pick(vs))],
                    tags=("chain",))

    def small_index(self):
        """An index that most lists and texts have: mostly the first or the last."""
        r = self.rng.random()
        if r < 0.45:
            return 0
        if r < 0.75:
            return -1
        return self.pick([1, 2, -2, 3, -3])

    def index_expr(self, d):
        if self.chance(0.85):
            return int_lit(self.small_index())
        return self.expr(INT, d - 1)

    def indexable(self, t, d):
        """A list or text to index: mostly a variable or a literal, which are seldom empty."""
        if self.chance(0.7):
            vs = self.visible(lambda v: v.t == t and self.readable(v))
            if vs and self.chance(0.7):
                return var_expr(self.pick(vs))
            if t == STR:
                return str_lit(self.pick([w for w in WORDS if len(w) >= 3]))
            return self.list_literal(t, d - 1, self.rng.randint(2, 4))
        return self.expr(t, d - 1)

    def element_of(self, t, d):
        lst = self.indexable(List(t), d)
        return Expr(t, lambda k: "%s[%s]" % (k[0], k[1]), lambda k: "zidx(%s, %s)" % (k[0], k[1]),
                    [lst, self.index_expr(d)], tags=("raises",))

    def map_read(self, t, d):
        vs = self.visible(lambda v: is_map(v.t) and v.t[1] == t and self.readable(v))
        if not vs:
            return None
        m = var_expr(self.pick(vs))
        key = str_lit(self.pick(KEYS)) if self.chance(0.8) else self.expr(STR, d - 1)
        if self.chance(0.5):
            return Expr(t, lambda k: "%s[%s]" % (k[0], k[1]), lambda k: "zkey(%s, %s)" % (k[0], k[1]),
                        [m, key], tags=("raises",))
        return Expr(t, lambda k: "%s.get(%s, %s)" % (k[0], k[1], k[2]), lambda k: "%s.get(%s, %s)" % (k[0], k[1], k[2]),
                    [m, key, self.expr(t, d - 1)])

    def index_of(self, d):
        r = self.rng.random()
        if r < 0.2:
            # A search from a start index: negative, past the end, or inside.
            name, pyname = self.pick([("indexOf", "zindexfrom"), ("lastIndexOf", "zlastindexfrom")])
            start = int_lit(self.pick([-5, -1, 0, 1, 2, 3, 7, 100])) if self.chance(0.8) else self.expr(INT, d - 1)
            needle = self.expr(STR, d - 1) if self.chance(0.6) else str_lit(self.pick(["", "a", "é", "ab", " "]))
            return Expr(INT, lambda k: "%s.%s(%s, %s)" % (k[0], name, k[1], k[2]),
                        lambda k: "%s(%s, %s, %s)" % (pyname, k[0], k[1], k[2]), [self.expr(STR, d - 1), needle, start])
        if r < 0.5:
            name, pyname = self.pick([("indexOf", "find"), ("lastIndexOf", "rfind")])
            return Expr(INT, lambda k: "%s.%s(%s)" % (k[0], name, k[1]), lambda k: "%s.%s(%s)" % (k[0], pyname, k[1]),
                        [self.expr(STR, d - 1), self.expr(STR, d - 1)])
        et = self.pick([INT, STR])
        name, pyname = self.pick([("indexOf", "zindexof"), ("lastIndexOf", "zlastindexof"), ("count", None)])
        lst, item = self.expr(List(et), d - 1), self.expr(et, d - 1)
        if pyname is None:
            return Expr(INT, lambda k: "%s.count(%s)" % (k[0], k[1]), lambda k: "%s.count(%s)" % (k[0], k[1]), [lst, item])
        return Expr(INT, lambda k: "%s.%s(%s)" % (k[0], name, k[1]), lambda k: "%s(%s, %s)" % (pyname, k[0], k[1]),
                    [lst, item])

    def cond(self, t, d):
        return Expr(t, lambda k: "(%s if %s else %s)" % (k[0], k[1], k[2]),
                    lambda k: "(%s if %s else %s)" % (k[0], k[1], k[2]),
                    [self.expr(t, d - 1), self.expr(BOOL, d - 1), self.expr(t, d - 1)])

    def sum_of(self, t, d):
        fn = {INT: "zsum_int", LONG: "zsum_long", DBL: "zsum_double"}[t]
        return Expr(t, lambda k: "sum(%s)" % k[0], lambda k: "%s(%s)" % (fn, k[0]), [self.expr(List(t), d - 1)])

    def long_expr(self, d):
        def arith():
            op = self.pick("+-*")
            a, b = self.pick([(LONG, LONG), (LONG, INT), (INT, LONG), (LONG, LONG)])
            return Expr(LONG, lambda k: "(%s %s %s)" % (k[0], op, k[1]), lambda k: "w64(%s %s %s)" % (k[0], op, k[1]),
                        [self.expr(a, d - 1), self.expr(b, d - 1)])
        opts = [
            (3, arith),
            (1, lambda: self.int_division(d, LONG)),
            (0.5, lambda: Expr(LONG, negation, lambda k: "zneg(%s, 64)" % k[0], [self.expr(LONG, d - 1)])),
            (self.outside(0.4), lambda: self.power(LONG, d)),
            (self.outside(1), lambda: Expr(LONG, lambda k: "Long(%s)" % k[0], lambda k: k[0], [self.expr(INT, d - 1)])),
            # Long() of a Double is cut toward zero.
            (self.outside(0.5), lambda: self.long_of_double(d)),
            (self.outside(0.3), lambda: self.number_parse(LONG, d)),
            (1, lambda: self.element_of(LONG, d)),
            (0.4, lambda: self.cond(LONG, d)),
            (self.outside(0.4), lambda: self.sum_of(LONG, d)),
            (self.outside(2.5 if self.held_number() else 0), lambda: self.object_arith(d)),
        ]
        opts.append(((self.outside(1) if self.narrow else 0), lambda: self.narrow_expr(LONG, d)))
        opts += [(1.5, c) for c in self.call_candidates(LONG)]
        return self.weighted(opts)

    def int_conversion(self, d):
        """Int() of a Long, a Double or a text: a value outside the Int range,
        a Double that is not finite and a text that is no decimal number raise
        ValueException. A constant argument is checked when compiled."""
        kind = self.pick([LONG, LONG, DBL, STR])
        if kind == STR:
            return self.number_parse(INT, d)
        e = self.expr(kind, d - 1)
        if not e.has_tag("var") and not e.has_tag("call"):
            x = constant_value(e)
            if x is None or not -2.0 ** 31 <= x < 2.0 ** 31:
                return None
        return Expr(INT, lambda k: "Int(%s)" % k[0], lambda k: "zintof(%s)" % k[0], [e], tags=("raises",))

    def number_parse(self, t, d):
        """Int(s), Long(s) or Double(s) of a text, mostly one of the texts
        above (none inside an f-string field, where quotes would end it)."""
        if self.fstring_depth:
            return None
        name = {INT: "Int", LONG: "Long", DBL: "Double"}[t]
        if t == DBL:
            text = self.pick(sorted(DOUBLE_TEXTS))
            return Expr(DBL, lambda k: "Double(%s)" % k[0], lambda k: "zparsedouble(%s)" % k[0],
                        [str_lit(text)], tags=("raises",))
        e = str_lit(self.pick(NUMBER_TEXTS)) if self.chance(0.75) else self.expr(STR, d - 1)
        return Expr(t, lambda k: "%s(%s)" % (name, k[0]), lambda k: "zparseint(%s, %d)" % (k[0], bits(t)), [e],
                    tags=("raises",))

    def long_of_double(self, d):
        """Long(x) of a Double; one of literals alone is folded when compiled,
        and refused there when no Long holds it."""
        e = self.expr(DBL, d - 1)
        if not e.has_tag("var") and not e.has_tag("call"):
            x = constant_value(e)
            if not isinstance(x, float) or not abs(x) < 2.0 ** 63:
                return None
        return Expr(LONG, lambda k: "Long(%s)" % k[0], lambda k: "zlongof(%s)" % k[0], [e], tags=("raises",))

    def held_number(self):
        """A variable typed Object that holds an Int or a Double."""
        vs = self.visible(lambda v: v.t == OBJ and v.extra in (INT, DBL) and self.readable(v))
        return self.pick(vs) if vs else None

    def object_arith(self, d):
        """An Object holding a number beside an Int or a Long: the numbers held
        compute in Long, or in Double when the held one is a Double; the result,
        written through Long() to give it its type, is a Long (a Double cut
        toward zero)."""
        v = self.held_number()
        if v is None:
            return None
        op = self.pick("+-*")
        held, other = var_expr(v), self.expr(self.pick([INT, LONG]), d - 1)
        a, b = (held, other) if self.chance(0.5) else (other, held)
        return Expr(LONG, lambda k: "Long(%s %s %s)" % (k[0], op, k[1]),
                    lambda k: "zheld_long((lambda p: p[0] %s p[1])(zheld_pair(%s, %s)))" % (op, k[0], k[1]), [a, b])

    def object_floating(self, d):
        """An Object holding a number beside a Double, or divided by an Int: the
        held value is read as a Double; Double() gives the result its type."""
        v = self.held_number()
        if v is None:
            return None
        if self.chance(0.4):
            return Expr(DBL, lambda k: "Double(%s / %s)" % (k[0], k[1]), lambda k: "zdiv(%s, %s)" % (k[0], k[1]),
                        [var_expr(v), self.nonzero_divisor(INT, d - 1)], tags=("raises", "divide"))
        op = self.pick("+-*")
        held, other = var_expr(v), self.expr(DBL, d - 1)
        a, b = (held, other) if self.chance(0.5) else (other, held)
        return Expr(DBL, lambda k: "Double(%s %s %s)" % (k[0], op, k[1]),
                    lambda k: "(float(%s) %s float(%s))" % (k[0], op, k[1]), [a, b], tags=("double",))

    def double_expr(self, d):
        def arith():
            op = self.pick("+-*")
            a, b = self.pick([(DBL, DBL), (DBL, INT), (INT, DBL), (DBL, DBL), (DBL, LONG)])
            return Expr(DBL, lambda k: "(%s %s %s)" % (k[0], op, k[1]), lambda k: "(%s %s %s)" % (k[0], op, k[1]),
                        [self.expr(a, d - 1), self.expr(b, d - 1)], tags=("double",))

        def division():
            a, b = self.pick([(DBL, DBL), (INT, INT), (DBL, INT), (INT, DBL), (LONG, INT)])
            return Expr(DBL, lambda k: "(%s / %s)" % (k[0], k[1]), lambda k: "zdiv(%s, %s)" % (k[0], k[1]),
                        [self.expr(a, d - 1), self.nonzero_divisor(b, d - 1)], tags=("raises", "divide"))

        def remainder():
            a, b = self.pick([(DBL, DBL), (DBL, INT), (INT, DBL)])
            return Expr(DBL, lambda k: "(%s %% %s)" % (k[0], k[1]), lambda k: "zfmod(%s, %s)" % (k[0], k[1]),
                        [self.expr(a, d - 1), self.nonzero_divisor(b, d - 1)], tags=("raises", "divide"))

        def floor_division():
            a, b = self.pick([(DBL, DBL), (DBL, INT), (INT, DBL)])
            return Expr(DBL, lambda k: "(%s // %s)" % (k[0], k[1]), lambda k: "zffloordiv(%s, %s)" % (k[0], k[1]),
                        [self.expr(a, d - 1), self.nonzero_divisor(b, d - 1)], tags=("raises", "divide"))

        def math_call():
            # Math.sqrt of a constant below zero is refused at compile time: its argument is a magnitude.
            name, pyname = self.pick([("Math.abs(%s)", "abs(%s)"), ("Math.floor(%s)", "zfloor(%s)"),
                                      ("Math.sqrt(Math.abs(%s))", "zsqrt(abs(%s))")])
            return Expr(DBL, lambda k: name % k[0], lambda k: pyname % k[0], [self.expr(DBL, d - 1)])

        opts = [
            (3, arith),
            (1.2, division),
            (0.5, remainder),
            (0.4, floor_division),
            # Unary minus on a Double flips its sign, so -(0.0) is -0.0, in
            # compiled code and in the lambda interpreter alike.
            (0.5, lambda: Expr(DBL, negation, lambda k: "(-%s)" % k[0], [self.expr(DBL, d - 1)])),
            (self.outside(0.7), lambda: Expr(DBL, lambda k: "Double(%s)" % k[0], lambda k: "dbl(%s)" % k[0], [self.expr(INT, d - 1)])),
            (self.outside(0.5), lambda: Expr(DBL, lambda k: "Double(%s)" % k[0], lambda k: "dbl(%s)" % k[0], [self.expr(LONG, d - 1)])),
            (0.5, math_call),
            (self.outside(0.3), lambda: self.number_parse(DBL, d)),
            ((self.outside(1.5) if self.narrow else 0), lambda: self.narrow_double(d)),
            (1.5, lambda: self.element_of(DBL, d)),
            (0.7, lambda: self.map_read(DBL, d)),
            (0.5, lambda: self.cond(DBL, d)),
            (self.outside(0.5), lambda: self.sum_of(DBL, d)),
            (1, lambda: self.member_read(DBL, d)),
            (self.outside(1.5 if self.held_number() else 0), lambda: self.object_floating(d)),
        ]
        opts += [(1.5, c) for c in self.call_candidates(DBL)]
        return self.weighted(opts)

    def bool_expr(self, d):
        def compare():
            a, b = self.pick([(INT, INT), (INT, INT), (INT, LONG), (LONG, LONG), (DBL, DBL), (INT, DBL), (DBL, INT),
                              (STR, STR), (BOOL, BOOL)])
            ops = ["==", "!="] if a in (STR, BOOL) else ["==", "!=", "<", "<=", ">", ">="]
            op = self.pick(ops)
            return Expr(BOOL, lambda k: "(%s %s %s)" % (less_operand(k[0]) if op == "<" else k[0], op, k[1]),
                        lambda k: "(%s %s %s)" % (k[0], op, k[1]), [self.expr(a, d - 1), self.expr(b, d - 1)])

        def logic():
            op = self.pick(["and", "or"])
            return Expr(BOOL, lambda k: "(%s %s %s)" % (k[0], op, k[1]), lambda k: "(%s %s %s)" % (k[0], op, k[1]),
                        [self.expr(BOOL, d - 1), self.expr(BOOL, d - 1)])

        def membership():
            r = self.rng.random()
            if r < 0.35:
                et = self.pick([INT, STR, DBL])
                return Expr(BOOL, lambda k: "(%s in %s)" % (k[0], k[1]), membership_py,
                            [self.expr(et, d - 1), self.expr(List(et), d - 1)])
            if r < 0.6:
                return Expr(BOOL, lambda k: "(%s in %s)" % (k[0], k[1]), membership_py,
                            [self.expr(STR, d - 1), self.expr(STR, d - 1)])
            vs = self.visible(lambda v: (is_map(v.t) or is_set(v.t)) and self.readable(v))
            if not vs:
                return None
            v = self.pick(vs)
            if is_map(v.t) and self.chance(0.3) and v.t[1] in (INT, LONG, STR, BOOL, List(INT), List(STR)):
                # A value the map may hold: the map is read before the value.
                return Expr(BOOL, lambda k: "%s.containsValue(%s)" % (k[0], k[1]),
                            lambda k: "zcontainsvalue(%s, %s)" % (k[0], k[1]), [var_expr(v), self.expr(v.t[1], d - 1)])
            kt = STR if is_map(v.t) else v.t[1]
            item = str_lit(self.pick(KEYS)) if kt == STR and self.chance(0.6) else self.expr(kt, d - 1)
            return Expr(BOOL, lambda k: "(%s in %s)" % (k[0], k[1]), membership_py,
                        [item, var_expr(v)])

        def text_test():
            name, pyname = self.pick([("contains", None), ("startsWith", "startswith"), ("endsWith", "endswith")])
            a, b = self.expr(STR, d - 1), self.expr(STR, d - 1)
            if pyname is None:
                return Expr(BOOL, lambda k: "%s.contains(%s)" % (k[0], k[1]), lambda k: "zcontains(%s, %s)" % (k[0], k[1]),
                            [a, b])
            return Expr(BOOL, lambda k: "%s.%s(%s)" % (k[0], name, k[1]), lambda k: "%s.%s(%s)" % (k[0], pyname, k[1]), [a, b])

        def list_equality():
            t = List(self.pick([INT, STR]))
            op = self.pick(["==", "!="])
            return Expr(BOOL, lambda k: "(%s %s %s)" % (k[0], op, k[1]), lambda k: "(%s %s %s)" % (k[0], op, k[1]),
                        [self.expr(t, d - 1), self.expr(t, d - 1)])

        opts = [
            (4, compare),
            (2, logic),
            (1, lambda: Expr(BOOL, lambda k: "(not %s)" % k[0], lambda k: "(not %s)" % k[0], [self.expr(BOOL, d - 1)])),
            (1.5, membership),
            (1, text_test),
            (0.5, list_equality),
            (0.5 if self.known("null_test_tostring") else 0, self.null_test),
            (0.5, lambda: self.cond(BOOL, d)),
            (1, lambda: self.element_of(BOOL, d)),
            (1, lambda: self.member_read(BOOL, d)),
            ((self.outside(2) if self.narrow else 0), lambda: self.narrow_compare(d)),
        ]
        opts += [(1.5, c) for c in self.call_candidates(BOOL)]
        return self.weighted(opts)

    def null_test(self):
        """v == null or v != null on a text or object variable (never null here)."""
        vs = self.visible(lambda v: (v.t == STR or is_class(v.t)) and self.readable(v))
        if not vs:
            return None
        op = self.pick(["==", "!="])
        pyop = "is" if op == "==" else "is not"
        return Expr(BOOL, lambda k: "(%s %s null)" % (k[0], op), lambda k: "(%s %s None)" % (k[0], pyop),
                    [var_expr(self.pick(vs))], tags=("null_test",))

    def string_expr(self, d):
        def concat():
            return Expr(STR, lambda k: "(%s + %s)" % (k[0], k[1]), lambda k: "zsized(%s + %s)" % (k[0], k[1]),
                        [self.expr(STR, d - 1), self.expr(STR, d - 1)])

        def mixed_concat():
            t = self.pick([INT, DBL, BOOL, LONG])
            if self.narrow and self.lambda_params is None and self.chance(0.4):
                t = self.narrow_type()
            return Expr(STR, lambda k: "(%s + %s)" % (k[0], k[1]), lambda k: "zconcat(%s, %s)" % (k[0], k[1]),
                        [self.expr(STR, d - 1), self.expr(t, d - 1)])

        def conversion():
            t = self.pick([INT, DBL, BOOL, LONG] + ([List(INT), List(STR), List(DBL)] if self.lambda_params is None else []))
            if self.narrow and self.lambda_params is None and self.chance(0.4):
                t = self.narrow_type() if self.chance(0.8) else List(self.narrow_type())
            return Expr(STR, lambda k: "String(%s)" % k[0], lambda k: "zstr(%s)" % k[0], [self.expr(t, d - 1)])

        def to_string():
            t = self.pick([INT, DBL, BOOL, LONG])
            if self.narrow and self.lambda_params is None and self.chance(0.4):
                t = self.narrow_type()
            inner = None
            if t == BOOL and self.known("null_test_tostring") and self.chance(0.3):
                inner = self.null_test()
            inner = inner or self.expr(t, d - 1)
            if inner.has_tag("null_test") and not self.known("null_test_tostring"):
                return None
            return Expr(STR, lambda k: receiver_text(k[0]) + ".toString()", lambda k: "zstr(%s)" % k[0], [inner],
                        tags=("tostring",))

        def slice_():
            return self.slice_expr(STR, d)

        def method():
            r = self.rng.random()
            if r < 0.4:
                e = self.write_back()
                if e is not None:
                    return e
            s = self.expr(STR, d - 1)
            if r < 0.2:
                return Expr(STR, lambda k: "%s.toUpper()" % k[0], lambda k: "zupper(%s)" % k[0], [s])
            if r < 0.3:
                name, pf = self.pick([("toCapitalize", "zcapitalize"), ("toTitle", "ztitle"),
                                      ("toRemoveAccents", "zremoveaccents")])
                return Expr(STR, lambda k: "%s.%s()" % (k[0], name), lambda k: "%s(%s)" % (pf, k[0]), [s])
            if r < 0.6:
                return Expr(STR, lambda k: "%s.toLower()" % k[0], lambda k: "zlower(%s)" % k[0], [s])
            if r < 0.75:
                # trim() on a variable stores its result back into the
                # variable (write_back makes those): here a bare name is
                # trimmed as an expression.
                return Expr(STR, lambda k: ('("" + %s).trim()' if re.fullmatch(r"[A-Za-z_]\w*", k[0]) else "%s.trim()") % k[0],
                            lambda k: "ztrim(%s)" % k[0], [s])
            if r < 0.87:
                old = str_lit(self.pick([w for w in WORDS if w][:12]))
                return Expr(STR, lambda k: "%s.replace(%s, %s)" % (k[0], k[1], k[2]),
                            lambda k: "zsized(%s.replace(%s, %s))" % (k[0], k[1], k[2]), [s, old, self.expr(STR, d - 1)])
            # The first or the last occurrence; an empty old text changes nothing.
            name, pyname = self.pick([("replaceFirst", "zreplacefirst"), ("replaceLast", "zreplacelast")])
            old = self.expr(STR, d - 1) if self.chance(0.5) else str_lit(self.pick(["", "a", "é", "ab", "-"]))
            return Expr(STR, lambda k: "%s.%s(%s, %s)" % (k[0], name, k[1], k[2]),
                        lambda k: "zsized(%s(%s, %s, %s))" % (pyname, k[0], k[1], k[2]), [s, old, self.expr(STR, d - 1)])

        def repeat():
            n = self.rng.randint(0, 3)
            return Expr(STR, lambda k: "(%s * %d)" % (k[0], n), lambda k: "zsized(%s * %d)" % (k[0], n), [self.expr(STR, d - 1)])

        def char():
            return Expr(STR, lambda k: "String(%s[%s])" % (k[0], k[1]), lambda k: "zidx(%s, %s)" % (k[0], k[1]),
                        [self.indexable(STR, d), self.index_expr(d)], tags=("raises",))

        def join():
            t = List(self.pick([STR, STR, INT, DBL, BOOL]))
            return Expr(STR, lambda k: "%s.join(%s)" % (k[0], k[1]), lambda k: "zjoin(%s, %s)" % (k[0], k[1]),
                        [self.expr(t, d - 1), str_lit(self.pick(SEPARATORS + ["", ", "]))])

        opts = [
            (3, concat),
            (1.5, mixed_concat),
            (1.5, conversion),
            (0.7, to_string),
            (1.5, lambda: self.fstring(d)),
            (1.5, slice_),
            (1.5, method),
            (0.5 if self.lambda_params is None or self.known("lambda_collection_operators") else 0, repeat),
            (1, char),
            (0.7, join),
            (1.2, lambda: self.element_of(STR, d)),
            (0.8, lambda: self.map_read(STR, d)),
            (0.5, lambda: self.cond(STR, d)),
            (1.5, lambda: self.member_read(STR, d)),
            (1.5 if self.known("object_text_tostring") else 0.4, self.object_text),
        ]
        opts += [(1.5, c) for c in self.call_candidates(STR)]
        return self.weighted(opts)

    def write_back(self, v=None):
        """v.upper(), v.lower(), v.trim(), v.ltrim(), v.rtrim(), v.capitalize(),
        v.title() and v.removeAccents() on a String
        variable store the result back into the variable and yield it
        (python: an assignment expression); no receiver but a bare name does.
        Not in lambda bodies, f-string fields or comprehensions."""
        if self.lambda_params is not None or self.fstring_depth or self.comprehension_depth:
            return None
        vs = [v] if v is not None else self.visible(lambda v: v.t == STR and self.assignable(v) and not v.celled)
        fields = [n for n, ft, _ in self.cls.all_fields() if ft == STR] if v is None and self.cls is not None else []
        if fields and (not vs or self.chance(0.5)):
            # A String field named bare in a method is written back too.
            n = self.pick(fields)
            name, pf = self.pick(WRITE_BACK)
            return Expr(STR, lambda k: "%s.%s()" % (n, name),
                        lambda k: "zsetfield(self, %r, %s)" % (n, pf % ("self." + n)))
        if not vs:
            return None
        name, pf = self.pick(WRITE_BACK)
        return Expr(STR, lambda k: "%s.%s()" % (receiver_text(k[0]), name),
                    lambda k: ("(%s := %s)" % (k[0], pf % k[0])) if k[0].isidentifier() else pf % k[0],
                    [var_expr(self.pick(vs))])

    def object_text(self):
        vs = self.visible(lambda v: v.t == OBJ and self.readable(v))
        if not vs:
            return None
        v = self.pick(vs)
        if v.extra == STR and not self.known("object_text_tostring"):
            return None
        return Expr(STR, lambda k: "%s.toString()" % k[0], lambda k: "zstr(%s)" % k[0], [var_expr(v)])

    def fstring(self, d):
        if self.fstring_depth:
            return None
        self.fstring_depth += 1
        parts = []  # (literal text) or (expr, spec or None)
        kids = []
        for _ in range(self.rng.randint(1, 3)):
            if self.chance(0.7):
                parts.append(self.pick(["", "n=", " ", "|", "v:", "(", ")", "ab", "-"]))
            t = self.pick([INT, INT, DBL, DBL, STR, BOOL, LONG])
            if self.narrow and self.chance(0.4):
                t = self.narrow_type()
            e = self.fstring_field(t, d)
            t = e.t
            spec = None
            if self.chance(0.5) and t != BOOL:
                spec = self.format_spec(t)
            kids.append(e)
            parts.append((len(kids) - 1, spec))
        if self.chance(0.5):
            # (An f-string has no escape for braces: every "{" opens a field.)
            parts.append(self.pick(["", " end", ".", "!"]))
        self.fstring_depth -= 1

        def zf(k):
            out = []
            for p in parts:
                if isinstance(p, str):
                    out.append(p)
                else:
                    out.append("{" + k[p[0]] + (":" + p[1] if p[1] else "") + "}")
            return 'f"' + "".join(out) + '"'

        def pf(k):
            out = []
            for p in parts:
                if isinstance(p, str):
                    if p:
                        out.append(repr(p))
                elif p[1]:
                    out.append("zformat(%s, %r)" % (k[p[0]], p[1]))
                else:
                    out.append("zstr(%s)" % k[p[0]])
            return "(" + " + ".join(out or ["''"]) + ")"
        return Expr(STR, zf, pf, kids, tags=("fstring",))

    def fstring_field(self, t, d):
        """An expression whose text may stand inside an f-string's braces."""
        for _ in range(6):
            e = self.expr(t, max(0, d - 2))
            if fstring_field_ok(e.zv()):
                return e
        vs = self.visible(lambda v: v.t in PRIMITIVE and self.readable(v))
        if vs:
            return var_expr(self.pick(vs))
        return int_lit(self.rng.randint(0, 9))

    def format_spec(self, t):
        width = self.pick(["", "", "4", "7", "10"])
        p = self.pick(["0", "1", "2", "3", "6"])
        # The floating conversions: an integer is converted to a Double first.
        floating = [width + "." + p + "f", "." + p + "f", "e", "." + p + "e", "0" + (width or "8") + "." + p + "f",
                    ">" + (width or "9") + "." + p + "f", "g", "." + p + "g", "G", "E", width + "." + p + "E",
                    "." + p + "%", width + "." + p + "%", "F", "0" + (width or "9") + "." + p + "e"]
        if t in (INT, LONG) + NARROW_INTEGRAL:
            if self.chance(0.15):
                return self.pick(floating)
            return self.pick([width + "d", "0" + (width or "5") + "d", ">" + (width or "6"), "<" + (width or "6"),
                              "^" + (width or "6"), "x", "X", width + "d", "o", "b"])
        if t in (DBL, FLOAT):
            return self.pick(floating)
        return self.pick([">" + (width or "6"), "<" + (width or "6"), "^" + (width or "7"), (width or "5")])

    def slice_expr(self, t, d):
        if is_list(t) and self.lambda_params is not None and not self.known("lambda_list_slice"):
            return None
        target = self.expr(t, d - 1)
        form = self.rng.randint(0, 5)
        lo = self.index_expr(d) if self.chance(0.8) else self.expr(INT, d - 1)
        hi = self.index_expr(d) if self.chance(0.8) else self.expr(INT, d - 1)
        step = self.pick([-2, -1, 1, 2, 3])
        if form == 0:
            return Expr(t, lambda k: "%s[%s:]" % (k[0], k[1]), lambda k: "%s[%s:]" % (k[0], k[1]), [target, lo])
        if form == 1:
            return Expr(t, lambda k: "%s[:%s]" % (k[0], k[1]), lambda k: "%s[:%s]" % (k[0], k[1]), [target, hi])
        if form == 2:
            return Expr(t, lambda k: "%s[::%d]" % (k[0], step), lambda k: "%s[::%d]" % (k[0], step), [target])
        if form == 3:
            return Expr(t, lambda k: "%s[%s:%s:%d]" % (k[0], k[1], k[2], step),
                        lambda k: "%s[%s:%s:%d]" % (k[0], k[1], k[2], step), [target, lo, hi])
        return Expr(t, lambda k: "%s[%s:%s]" % (k[0], k[1], k[2]), lambda k: "%s[%s:%s]" % (k[0], k[1], k[2]),
                    [target, lo, hi])

    def list_literal(self, t, d, n):
        items = [self.expr(t[1], d - 1) for _ in range(n)]
        if is_class(t[1]):
            return Expr(t, lambda k: "[" + ", ".join(k) + "]", lambda k: "[" + ", ".join(k) + "]", items,
                        tags=("object_list",), extra=self.common_class([item.t[1] for item in items]))
        return Expr(t, lambda k: "[" + ", ".join(k) + "]", lambda k: "[" + ", ".join(k) + "]", items,
                    tags=("literal",) if d <= 0 else ())

    def list_expr(self, t, d):
        et = t[1]
        if is_class(et):
            return self.object_list(t, d)
        opts = [
            (2, lambda: self.list_literal(t, d, self.rng.randint(1, 4))),
            (1.5 if self.lambda_params is None or self.known("lambda_collection_operators") else 0,
             lambda: self.binary(t, "+", self.expr(t, d - 1), self.expr(t, d - 1), lambda k: "zsized(%s + %s)" % (k[0], k[1]))),
            (0.5, lambda: self.list_repeat(t, d)),
            (1, lambda: self.slice_expr(t, d)),
            (self.outside(1.5), lambda: self.comprehension(t, d)),
            (0.7, lambda: Expr(t, lambda k: "%s.sortNew()" % k[0], lambda k: "zsorted(%s)" % k[0], [self.expr(t, d - 1)])),
            (0.7, lambda: Expr(t, lambda k: "%s.reverseNew()" % k[0], lambda k: "zreversed(%s)" % k[0], [self.expr(t, d - 1)])),
            (1 if et == STR else 0, lambda: Expr(t, lambda k: "%s.split(%s)" % (k[0], k[1]),
                                                 lambda k: "zsplit(%s, %s)" % (k[0], k[1]),
                                                 [self.expr(STR, d - 1), str_lit(self.pick(SEPARATORS))])),
            (self.outside(0.7) if et in (STR, INT) else 0, lambda: self.sorted_elements(t)),
            (1, lambda: self.map_read(t, d)),
            (1, lambda: self.generic_read(t)),
        ]
        opts += [(1, c) for c in self.call_candidates(t)]
        return self.weighted(opts)

    def list_repeat(self, t, d):
        if self.lambda_params is not None and not self.known("lambda_collection_operators"):
            return None
        n = self.rng.randint(0, 3)
        return Expr(t, lambda k: "(%s * %d)" % (k[0], n), lambda k: "zsized(%s * %d)" % (k[0], n), [self.expr(t, d - 1)])

    def sorted_elements(self, t):
        """The keys of a map or the elements of a set, sorted (their own order is not defined)."""
        et = t[1]
        vs = self.visible(lambda v: ((is_map(v.t) and et == STR) or (is_set(v.t) and v.t[1] == et)) and self.readable(v))
        if not vs:
            return None
        v = self.pick(vs)
        name = self.fresh("q")
        if is_map(v.t):
            return Expr(t, lambda k: "[%s for %s in %s.keys()].sortNew()" % (name, name, k[0]),
                        lambda k: "zkeys(%s)" % k[0], [var_expr(v)])
        return Expr(t, lambda k: "[%s for %s in %s].sortNew()" % (name, name, k[0]), lambda k: "zsetlist(%s)" % k[0],
                    [var_expr(v)])

    def comprehension(self, t, d):
        st = self.pick([INT, INT, STR, DBL])
        # (python takes no assignment expression anywhere in a comprehension)
        self.comprehension_depth += 1
        src = self.expr(List(st), d - 1)
        v = VarInfo(self.fresh("e"), st)
        self.push()
        self.declare(v)
        item = self.expr(t[1], d - 1)
        cond = self.expr(BOOL, d - 2) if self.chance(0.5) else None
        self.comprehension_depth -= 1
        self.pop()
        if not item.reads(v) and self.chance(0.7):
            item = var_expr(v) if st == t[1] else item
        if cond is None:
            return Expr(t, lambda k: "[%s for %s in %s]" % (k[1], v.name, k[0]),
                        lambda k: "[%s for %s in %s]" % (k[1], v.name, k[0]), [src, item], extra=v,
                        tags=("comprehension",))
        return Expr(t, lambda k: "[%s for %s in %s if %s]" % (k[1], v.name, k[0], k[2]),
                    lambda k: "[%s for %s in %s if %s]" % (k[1], v.name, k[0], k[2]), [src, item, cond], extra=v,
                    tags=("comprehension",))

    def map_literal(self, t, d):
        keys = self.rng.sample(KEYS, self.rng.randint(1, 3))
        items = [self.expr(t[1], d - 1) for _ in keys]
        texts = [zstring_literal(k) for k in keys]
        if is_sorted_map(t):
            return Expr(t, lambda k: "t:{" + ", ".join("%s: %s" % (a, b) for a, b in zip(texts, k)) + "}",
                        lambda k: "ZSortedMap({" + ", ".join("%s: %s" % (a, b) for a, b in zip(texts, k)) + "})", items)
        return Expr(t, lambda k: "{" + ", ".join("%s: %s" % (a, b) for a, b in zip(texts, k)) + "}",
                    lambda k: "{" + ", ".join("%s: %s" % (a, b) for a, b in zip(texts, k)) + "}", items)

    def set_literal(self, t, d):
        items = [self.expr(t[1], d - 1) for _ in range(self.rng.randint(1, 4))]
        return Expr(t, lambda k: "{" + ", ".join(k) + "}", lambda k: "{" + ", ".join(k) + "}", items)

    # ---- calls, objects and lambdas ------------------------------------

    def call_function(self, f):
        args = [self.expr(p.t, 1) for p in f.params]
        tags = ("call", "raises") if f.raises else ("call",)
        return Expr(f.ret, lambda k: "%s(%s)" % (f.name, ", ".join(k)), lambda k: "%s(%s)" % (f.name, ", ".join(k)),
                    args, tags=tags, extra=f)

    def call_nested(self, v):
        f = v.extra
        args = [self.expr(p.t, 1) for p in f.params]
        tags = ("call", "raises") if f.raises else ("call",)
        return Expr(f.ret, lambda k: "%s(%s)" % (f.name, ", ".join(k)), lambda k: "%s(%s)" % (f.name, ", ".join(k)),
                    args, tags=tags, var=v, extra=f)

    def call_lambda_var(self, v):
        params, ret = v.t[1], v.t[2]
        args = [self.expr(p, 1) for p in params]
        tags = ("call", "raises") if v.extra else ("call",)
        return Expr(ret, lambda k: "%s(%s)" % (k[0], ", ".join(k[1:])), lambda k: "%s(%s)" % (k[0], ", ".join(k[1:])),
                    [var_expr(v)] + args, tags=tags)

    def find_class(self, name):
        for c in self.prog.classes:
            if c.name == name:
                return c
        raise KeyError(name)

    def construct(self, c, d):
        args = [self.expr(p.t, min(d, 1)) for p in c.ctor_params]
        return Expr(Class(c.name), lambda k: "%s(%s)" % (c.name, ", ".join(k)),
                    lambda k: "%s(%s)" % (c.name, ", ".join(k)), args, tags=("construct",), extra=c.name)

    def generic_fn(self, kind, cls=None, field=None):
        g = GenericFnDef(kind, cls, field)
        if g.name in self.prog.generic_fns:
            return self.prog.generic_fns[g.name]
        # The function is written above the program's variables: its local
        # may be named like one that is declared before the call.
        names = [v.name for v in self.visible() if v.name not in ("x", "xs", "y")]
        if kind == "count" and names and self.known("generic_local_named_like_global") and self.chance(0.5):
            g.local = self.pick(names)
        return self.prog.generic_fns.setdefault(g.name, g)

    def generic_call(self, t, d):
        """A call of a generic function of the program's own, its parameter bound by the arguments' type."""
        kind = self.pick(["pick", "pick", "last"] + (["count"] if t == INT else []))
        if kind == "count":
            et = self.pick([INT, STR, DBL, BOOL, LONG])
            args = [self.expr(List(et), d - 1), self.expr(et, d - 1)]
        elif kind == "pick":
            args = [self.expr(t, d - 1), self.expr(t, d - 1), self.expr(BOOL, d - 1)]
        else:
            args = [self.expr(List(t), d - 1)]
        g = self.generic_fn(kind)
        return Expr(t, lambda k: "%s(%s)" % (g.name, ", ".join(k)), lambda k: "%s(%s)" % (g.name, ", ".join(k)),
                    args, tags=("call", "raises") if kind == "last" else ("call",))

    def object_expr(self, t, d):
        c = self.find_class(t[1])
        same = self.visible(lambda v: v.t == t and self.readable(v))
        ints = [n for n, ft, _ in c.all_fields() if ft == INT]
        if same and ints and self.lambda_params is None and not self.fstring_depth and self.chance(0.3):
            # better<T extends Base>(a, b): the better of two objects by an Int field, read through T.
            root = c
            while root.base is not None and any(n == ints[0] for n, _, _ in root.base.all_fields()):
                root = root.base
            g = self.generic_fn("better", root.name, ints[0])
            return Expr(t, lambda k: "%s(%s, %s)" % (g.name, k[0], k[1]), lambda k: "%s(%s, %s)" % (g.name, k[0], k[1]),
                        [var_expr(self.pick(same)), var_expr(self.pick(same))], tags=("call",))
        subs = [x for x in self.prog.classes if x.is_subclass_of(c) and not x.is_error]
        return self.construct(self.pick(subs), d)

    def find_iface(self, name):
        return [i for i in self.prog.interfaces if i.name == name][0]

    def implementing(self, t, d):
        """An object of a class that implements the interface t, itself or through its base."""
        i = self.find_iface(t[1])
        return self.construct(self.pick([c for c in self.prog.classes if c.implements(i)]), d)

    def object_list(self, t, d):
        c = self.find_class(t[1][1])
        subs = [x for x in self.prog.classes if x.is_subclass_of(c) and not x.is_error]
        if not self.known("sibling_class_list"):
            subs = [self.pick(subs)]
        n = self.rng.randint(1, 3)
        items = [self.construct(self.pick(subs), d - 1) for _ in range(n)]
        return Expr(t, lambda k: "[" + ", ".join(k) + "]", lambda k: "[" + ", ".join(k) + "]", items,
                    tags=("object_list",), extra=self.common_class([item.t[1] for item in items]))

    def common_class(self, names):
        """The element type Zolv gives a list literal of objects of these
        classes: their nearest common superclass (the program's classes
        implement no interfaces, so there is always one below Object when
        they share a base)."""
        chains = []
        for name in names:
            chain = []
            c = self.find_class(name)
            while c is not None:
                chain.append(c.name)
                c = c.base
            chains.append(chain)
        for name in chains[0]:
            if all(name in chain for chain in chains[1:]):
                return name
        return None

    def receivers(self):
        """Object-valued expressions to read members of: variables, and `this` in methods."""
        out = [var_expr(v) for v in self.visible(lambda v: is_class(v.t) and self.readable(v))]
        return out

    def member_read(self, t, d):
        if self.fstring_depth and self.chance(0.5):
            return None
        options = []
        if self.cls is not None and self.lambda_params is None:
            for n, ft, _ in self.cls.all_fields():
                if ft == t:
                    options.append(("this_field", n))
            if not self.fstring_depth:
                options += [("this_prop", n) for n, pt, _, _ in self.cls.all_props() if pt == t]
            for m in self.cls.all_methods():
                if m.ret == t and self.may_call(m) and not self.fstring_depth:
                    options.append(("this_method", m))
        for r in self.receivers():
            c = self.find_class(r.t[1])
            # A lambda reads a field of an enclosing variable once, when it is
            # made, and one of its own parameters at each call: field reads
            # are "chain" expressions, which the twin's lambda reads as its
            # Zolv twin does (program.read_chains_now).
            for n, ft, _ in c.all_fields():
                if ft == t:
                    options.append(("field", (r, n)))
            if not self.fstring_depth:
                for m in c.all_methods():
                    if m.ret == t and self.may_call(m):
                        options.append(("method", (r, m)))
                # A property's getter runs at each read: none in lambda bodies,
                # whose reads of an enclosing variable's members are taken when
                # the lambda is made.
                if self.lambda_params is None:
                    options += [("prop", (r, n)) for n, pt, _, _ in c.all_props() if pt == t]
        if not self.fstring_depth and self.lambda_params is None:
            for v in self.visible(lambda v: is_iface(v.t) and self.readable(v)):
                for m in self.find_iface(v.t[1]).methods:
                    if m.ret == t and self.may_call(m):
                        options.append(("method", (var_expr(v), m)))
        for r in self.generic_holders(lambda gt: gt == t):
            options.append(("generic", (r, "item")))
            if not self.fstring_depth:
                options += [("generic", (r, "get")), ("generic", (r, "first"))]
        if t == INT and not self.fstring_depth:
            options += [("generic", (r, "count")) for r in self.generic_holders(lambda gt: True)]
        if not options:
            return None
        kind, what = self.pick(options)
        if kind == "generic":
            return self.generic_member(t, *what)
        if kind == "this_prop":
            bare = self.chance(0.5)
            return Expr(t, lambda k: ("" if bare else "this.") + what, lambda k: "self." + what)
        if kind == "prop":
            r, n = what
            return Expr(t, lambda k: "%s.%s" % (k[0], n), lambda k: "%s.%s" % (k[0], n), [r])
        if kind == "this_field":
            if self.chance(0.5):
                return Expr(t, lambda k: what, lambda k: "self." + what)
            return Expr(t, lambda k: "this." + what, lambda k: "self." + what)
        if kind == "this_method":
            args = [self.expr(p.t, 1) for p in what.params]
            tags = ("call", "raises") if what.raises or self.cls is not None else ("call",)
            bare = self.chance(0.5)
            return Expr(t, lambda k: ("" if bare else "this.") + "%s(%s)" % (what.name, ", ".join(k)),
                        lambda k: "self.%s(%s)" % (what.name, ", ".join(k)), args, tags=tags, extra=what)
        if kind == "field":
            r, n = what
            return Expr(t, lambda k: "%s.%s" % (k[0], n), lambda k: "%s.%s" % (k[0], n), [r], tags=("chain",))
        r, m = what
        args = [self.expr(p.t, 1) for p in m.params]
        tags = ("call", "raises") if m.raises or self.cls is not None else ("call",)
        return Expr(t, lambda k: "%s.%s(%s)" % (k[0], m.name, ", ".join(k[1:])),
                    lambda k: "%s.%s(%s)" % (k[0], m.name, ", ".join(k[1:])), [r] + args, tags=tags, extra=m)

    def statics(self):
        return [(c, n) for c in self.prog.classes for n, _ in c.statics]

    def static_read(self):
        """Base.count: a static field of a class, which its constructor steps."""
        if not self.statics():
            return None
        c, n = self.pick(self.statics())
        return Expr(INT, lambda k: "%s.%s" % (c.name, n), lambda k: "%s.%s" % (c.name, n), extra=c.name,
                    tags=("construct",))

    def generic_holders(self, pred):
        """Reads of the variables that hold an instance of the generic class over a type pred accepts."""
        return [var_expr(v) for v in self.visible(lambda v: is_gen(v.t) and pred(v.t[2]) and self.readable(v))]

    def generic_new(self, t, d):
        """Hold<T>(x)."""
        name = t[1]
        return Expr(t, lambda k: "%s<%s>(%s)" % (name, ztype(t[2]), k[0]), lambda k: "%s(%s)" % (name, k[0]),
                    [self.expr(t[2], max(0, min(d, 2) - 1))], tags=("generic",), extra=name)

    def generic_member(self, t, r, member):
        """h.item (a field: a dotted name, read as a chain) or h.get(), h.first(), h.count(), h.all()."""
        name = r.t[1]
        if member == "item":
            return Expr(t, lambda k: "%s.item" % k[0], lambda k: "%s.item" % k[0], [r], tags=("chain", "generic"),
                        extra=name)
        return Expr(t, lambda k: "%s.%s()" % (k[0], member), lambda k: "%s.%s()" % (k[0], member), [r],
                    tags=("call", "generic"), extra=name)

    def generic_value(self, t):
        holders = self.generic_holders(lambda gt: gt == t)
        if not holders:
            return None
        members = ["item"] if self.fstring_depth else ["item", "get", "first"]
        return self.generic_member(t, self.pick(holders), self.pick(members))

    def generic_read(self, t):
        """h.all(): the list of every value the holder has held (the list itself, not a copy)."""
        holders = self.generic_holders(lambda gt: gt == t[1])
        if not holders:
            return None
        return self.generic_member(t, self.pick(holders), "all")

    def generic_update(self):
        """h.put(x)."""
        holders = self.generic_holders(lambda gt: True)
        if not holders:
            return None
        r = self.pick(holders)
        e = self.expr(r.t[2], 2)
        if not self.guard_raising(None, e):
            return None
        name = r.t[1]
        return Stmt(lambda k: "%s.put(%s)" % (k[0], k[1]), lambda k: "%s.put(%s)" % (k[0], k[1]), [r, e],
                    tags=("generic",))

    def may_call(self, m):
        """Inside a method, only methods made before it (by name) are called, so no call chain is endless."""
        if self.func is None or self.func.owner is None:
            return True
        return m.rank < self.func.rank

    def lambda_expr(self, t, d):
        """lambda (p as T, ...) [as R]: body. What the body reads of the
        enclosing code is taken when the lambda is made (python: default
        arguments), except a local the lambda steps, which is shared."""
        if self.lambda_params is not None:
            return None
        params = [VarInfo(self.fresh("p"), pt) for pt in t[1]]
        ret = t[2]
        saved_fs = self.fstring_depth
        self.fstring_depth = 0
        self.lambda_params = params
        stepped = None
        body = None
        if self.chance(0.3) and ret in (INT, LONG):
            body, stepped = self.lambda_step(ret)
        if body is None:
            body = self.expr(ret, max(1, d))
        self.lambda_params = None
        self.fstring_depth = saved_fs
        return LambdaExpr(t, params, self.chance(0.5), body, stepped)

    def lambda_step(self, ret):
        """A lambda body that steps a variable: a parameter or a local of the enclosing code."""
        if not self.known("postfix_step_in_lambda"):
            post = False
        else:
            post = self.chance(0.5)
        op = self.pick(["++", "--"])
        delta = 1 if op == "++" else -1
        n = bits(ret)
        own = [p for p in self.lambda_params if p.t == ret]
        locals_ = [v for v in self.visible(lambda v: v.t == ret and not v.loop and v not in self.lambda_params)
                   if not v.frozen]
        if not self.known("lambda_parameter_step"):
            own = []
        if own and (not locals_ or self.chance(0.5)):
            p = self.pick(own)
            if post:
                return Expr(ret, lambda k: "%s%s" % (p.name, op), lambda k: p.name, tags=("var", "step"), var=p), None
            return Expr(ret, lambda k: "%s%s" % (op, p.name), lambda k: "wrap(%s + %d, %d)" % (p.name, delta, n),
                        tags=("var", "step"), var=p), None
        if not locals_ or self.func is not None or self.cls is not None:
            return None, None
        if ret == LONG and not self.known("lambda_long_local_step"):
            return None, None
        v = self.pick(locals_)
        v.celled = True
        if post:
            return Expr(ret, lambda k: "%s%s" % (v.name, op), lambda k: "%s.post(%d, %d)" % (v.name, delta, n),
                        tags=("var", "step"), var=v), v
        return Expr(ret, lambda k: "%s%s" % (op, v.name), lambda k: "%s.pre(%d, %d)" % (v.name, delta, n),
                    tags=("var", "step"), var=v), v

    # ---- statements ------------------------------------------------------

    def block(self, n, depth):
        """n statements in a new scope."""
        self.push()
        out = []
        for _ in range(n):
            if self.lines_left <= 0:
                break
            s = self.statement(depth)
            if s is not None:
                out.append(s)
        self.pop()
        return out

    def statement(self, depth):
        self.lines_left -= 1
        opts = [
            (5, self.declaration),
            (2.5, self.assignment),
            (4, self.print_stmt),
            (1.5 if depth > 0 else 0, lambda: self.if_stmt(depth)),
            (1 if depth > 0 else 0, lambda: self.while_stmt(depth)),
            (1.2 if depth > 0 else 0, lambda: self.for_range(depth)),
            (1.2 if depth > 0 else 0, lambda: self.for_each(depth)),
            (1.5 if depth > 0 else 0, lambda: self.try_stmt(depth)),
            (2.5, self.collection_update),
            (1, self.object_update),
            (0.8 if self.prog.classes and self.lambda_params is None else 0, self.static_or_property_store),
            (1.5 if self.prog.generics else 0, self.generic_update),
            (1.5, self.observe),
            (0.7 if self.loop_depth else 0, self.jump),
            (0.6 if self.func is not None else 0, self.early_return),
            (0.5 if self.func is not None or self.in_try else 0, self.throw_stmt),
            (0.8, self.call_stmt),
            (0.5 if self.func is not None and not self.nesting and self.lambda_params is None else 0,
             self.nested_function),
        ]
        if self.flow and depth > 0:
            # Control flow through try statements: tries inside try, catch and
            # finally blocks, loops in them, and jumps, returns and throws at
            # every depth.
            opts += [
                (2 if depth > 1 else 0, lambda: self.loop_around_try(depth)),
                (4, lambda: self.try_stmt(depth)),
                (1.5, lambda: self.for_range(depth)),
                (1.2, lambda: self.for_each(depth)),
                (1, lambda: self.while_stmt(depth)),
            ]
        if self.flow:
            opts += [
                (2.5 if self.loop_depth else 0, self.jump),
                (3 if self.loop_depth and self.in_finally else 0, self.jump),
                (2 if self.func is not None else 0, self.early_return),
                (1.2 if self.func is not None else 0, self.throw_stmt),
            ]
        return self.weighted(opts)

    in_try = 0
    in_finally = 0
    flow = False
    nesting = False

    def nested_function(self):
        """A function inside the function or method being made, with a scope of its own."""
        saved = (self.scopes, self.func, self.cls, self.lines_left, self.in_try, self.loop_depth, self.in_finally)
        f = FuncDef(self.fresh("g"), [VarInfo(self.fresh("a"), self.pick([INT, INT, DBL, STR, LONG, List(INT)]))
                                      for _ in range(self.rng.randint(0, 2))],
                    self.pick([INT, INT, STR, DBL, BOOL, LONG, None]), [])
        self.nesting = True
        self.scopes = [Scope()]
        for p in f.params:
            self.declare(p)
        self.func, self.cls, self.in_try, self.loop_depth, self.in_finally = f, None, 0, 0, 0
        self.lines_left = self.rng.randint(1, 4)
        body = self.block(self.rng.randint(1, 3), 2)
        if f.ret is not None:
            self.push()
            body.append(Stmt(lambda k: "return %s" % k[0], lambda k: "return %s" % k[0], [self.expr(f.ret, 2)],
                             kind="final_return"))
            self.pop()
        f.body = body
        f.raises = any(s_has_tag(s, "raises") for s in body)
        self.nesting = False
        self.scopes, self.func, self.cls, self.lines_left, self.in_try, self.loop_depth, self.in_finally = saved
        marker = VarInfo(f.name, ("Nested",))
        marker.extra = f
        marker.loop = True
        self.declare(marker)
        return NestedDef(f, marker)

    def nested_calls(self, t):
        return [v for v in self.visible(lambda v: v.t == ("Nested",) and v.extra.ret == t)
                if self.lambda_params is None and not self.fstring_depth]

    def declaration(self):
        t = self.value_type()
        if self.prog.generics and self.chance(0.3):
            t = Gen(self.pick(self.prog.generics).name, self.pick([INT, INT, STR, STR, DBL, BOOL, LONG]))
            if self.narrow and self.chance(0.4):
                t = Gen(t[1], self.narrow_type())
        if self.prog.classes and self.chance(0.2):
            plain = [c for c in self.prog.classes if not c.is_error]
            if plain:
                c = self.pick(plain)
                t = Class(c.name) if self.chance(0.7) else List(Class(c.name))
        if self.prog.interfaces and self.chance(0.12):
            t = Iface(self.pick(self.prog.interfaces).name)
        if self.chance(0.1):
            t = Fn([self.pick([INT, DBL, STR]) for _ in range(self.rng.randint(0, 2))], self.pick([INT, INT, STR, DBL, BOOL, LONG]))
        if self.chance(0.06) or (self.narrow and self.chance(0.06)):
            t = OBJ
        v = VarInfo(self.fresh("v"), t)
        declared_type = self.chance(0.25) or t == OBJ
        if is_list(t) and t[1] in PRIMITIVE and self.chance(0.12):
            self.declare(v)
            return Stmt(lambda k: "%s as %s = []" % (v.name, ztype(t)), lambda k: "%s = []" % v.name, declares=v)
        if is_sorted_map(t) and self.chance(0.3):
            self.declare(v)
            return Stmt(lambda k: "%s = %s()" % (v.name, ztype(t)), lambda k: "%s = ZSortedMap()" % v.name, declares=v)
        if is_map(t) and not is_sorted_map(t) and self.chance(0.15):
            self.declare(v)
            return Stmt(lambda k: "%s as %s = {}" % (v.name, ztype(t)), lambda k: "%s = {}" % v.name, declares=v)
        if is_set(t) and self.chance(0.2):
            self.declare(v)
            return Stmt(lambda k: "%s = %s()" % (v.name, ztype(t)), lambda k: "%s = set()" % v.name, declares=v)
        if t == OBJ:
            inner = self.pick([STR, INT, DBL, BOOL])
            if self.narrow and self.chance(0.5):
                inner = self.narrow_type()
            e = self.expr(inner, 2)
            v.extra = inner
        else:
            e = self.expr(t, self.rng.randint(1, 3))
        if is_fn(t):
            v.extra = e.has_tag("raises")
        if is_class(t) and (e.extra != t[1] or self.chance(0.3)):
            declared_type = True
        if is_iface(t):
            declared_type = True
        if is_list(t) and is_class(t[1]) and not self.known("sibling_class_list"):
            declared_type = True
        # A literal of objects has their nearest common superclass as its
        # element type, which may lie below the type asked for ([Sub(), Sub()]
        # asked as a list of Base is a list of Sub): the variable is declared
        # with the type the rest of the program uses it as.
        if is_list(t) and is_class(t[1]) and "object_list" in e.tags and e.extra != t[1][1]:
            declared_type = True
        self.declare(v)
        if declared_type:
            return Stmt(lambda k: "%s as %s = %s" % (v.name, ztype(t), k[0]),
                        lambda k: "%s = %s" % (v.pyname(), k[0]) if not v.celled else "%s = Cell(%s)" % (v.name, k[0]),
                        [e], declares=v)
        return Stmt(lambda k: "%s = %s" % (v.name, k[0]),
                    lambda k: "%s = %s" % (v.name, k[0]) if not v.celled else "%s = Cell(%s)" % (v.name, k[0]),
                    [e], declares=v)

    def assignable(self, v):
        return (not v.loop and not v.frozen and v.t != OBJ and not is_fn(v.t)
                and (self.lambda_params is None) and v.extra != "param_of_lambda")

    def guard_raising(self, target, e):
        """The right-hand side of an assignment to an existing target."""
        # (The fault covers native calls as well: v = xs[9], ys[0] = m["q"].)
        if not self.known("raising_call_overwrites_target") and e.has_tag("raises"):
            return False
        if not self.known("list_reassigned_from_itself") and target is not None and is_list(target.t) \
                and target.t[1] in (INT, DBL, BOOL, LONG) and e.reads(target):
            return False
        return True

    def assignment(self):
        vs = self.visible(self.assignable)
        vs = [v for v in vs if v.t != OBJ]
        if not vs:
            return None
        v = self.pick(vs)
        t = v.t
        r = self.rng.random()
        if t in (INT, LONG) and r < 0.15:
            op = self.pick(["++", "--"])
            delta = 1 if op == "++" else -1
            return Stmt(lambda k: "%s%s" % (v.name, op),
                        lambda k: "%s = wrap(%s + %d, %d)" % (v.pyname(), v.pyname(), delta, bits(t)), tags=("assign",))
        if t in NUMERIC and r < 0.5:
            return self.compound(v)
        if t in NARROW and r < 0.6:
            return self.narrow_step(v)
        if t == STR and r < 0.06 and not v.celled:
            s = self.slice_store(v)
            if s is not None:
                return s
        if t == STR and r < 0.3 and not v.celled:
            # The call as a statement: s.upper() changes s; printed beside s,
            # which is read after the call.
            e = self.write_back(v)
            if e is None:
                return None
            if self.chance(0.5):
                return Stmt(lambda k: k[0], lambda k: k[0], [e], tags=("assign",))
            return Stmt(lambda k: "print(%s, %s)" % (k[0], k[1]), lambda k: "zprint(%s, %s)" % (k[0], k[1]),
                        [e, var_expr(v)], tags=("assign",))
        if t == STR and r < 0.4:
            e = self.expr(STR, 2)
            if not self.guard_raising(v, e):
                return None
            # The value first, then the variable (the value may store into
            # it: s += s.lower()), as in compound.
            return Stmt(lambda k: "%s += %s" % (v.name, k[0]),
                        lambda k: "__zvalue = %s; %s = zsized(%s + __zvalue)" % (k[0], v.pyname(), v.pyname()), [e],
                        tags=("assign",))
        if is_list(t) and t[1] in PRIMITIVE and r < 0.5:
            e = self.expr(t, 2)
            if not self.guard_raising(v, e):
                return None
            return Stmt(lambda k: "%s += %s" % (v.name, k[0]), lambda k: "zaddall(%s, %s)" % (v.pyname(), k[0]), [e],
                        tags=("assign",))
        e = self.expr(t, 2)
        if is_list(t) and t[1] in PRIMITIVE and self.chance(0.3):
            # The list grown from itself: c = c + [4], d = d * 2.
            if self.chance(0.6):
                e = Expr(t, lambda k: "(%s + %s)" % (k[0], k[1]), lambda k: "zsized(%s + %s)" % (k[0], k[1]),
                         [var_expr(v), self.list_literal(t, 1, self.rng.randint(1, 2))])
            else:
                n = self.rng.randint(0, 3)
                e = Expr(t, lambda k: "(%s * %d)" % (k[0], n), lambda k: "zsized(%s * %d)" % (k[0], n), [var_expr(v)])
        if not self.guard_raising(v, e):
            return None
        return Stmt(lambda k: "%s = %s" % (v.name, k[0]), lambda k: "%s = %s" % (v.pyname(), k[0]), [e], tags=("assign",))

    def compound(self, v):
        t = v.t
        ops = ["+=", "-=", "*="] + (["//=", "%="] if t in (INT, LONG) else [])
        op = self.pick(ops)
        rt = t if t != DBL else self.pick([DBL, INT])
        if op in ("//=", "%="):
            e = self.nonzero_divisor(t, 1)
        else:
            e = self.expr(rt, 2)
        if not self.guard_raising(v, e):
            return None
        n = bits(t)
        # Zolv evaluates the value before it reads the variable (a lambda
        # the value calls may step the variable): so does the twin.
        if op in ("//=", "%="):
            fn = "zfloordiv" if op == "//=" else "zmod"
            pf = lambda k: "__zvalue = %s; %s = %s(%s, __zvalue, %d)" % (k[0], v.pyname(), fn, v.pyname(), n)
        elif t == DBL:
            pf = lambda k: "__zvalue = %s; %s = %s %s __zvalue" % (k[0], v.pyname(), v.pyname(), op[0])
        else:
            pf = lambda k: "__zvalue = %s; %s = wrap(%s %s __zvalue, %d)" % (k[0], v.pyname(), v.pyname(), op[0], n)
        tags = ("assign", "divide") if op in ("//=", "%=") else ("assign",)
        return Stmt(lambda k: "%s %s %s" % (v.name, op, k[0]), pf, [e], tags=tags)

    def observe(self):
        """print(v) of a text or list variable, of what a map of lists holds
        under a key, of what a generic holder holds: the state the statements
        before have changed, shown."""
        vs = self.visible(lambda v: (v.t == STR or (is_list(v.t) and v.t[1] in PRIMITIVE) or is_gen(v.t)
                                     or is_map(v.t) and (is_list(v.t[1]) or is_sorted_map(v.t))) and self.readable(v))
        if not vs:
            return None
        v = self.pick(vs)
        if is_sorted_map(v.t) and (self.chance(0.7) or not is_list(v.t[1])):
            # A sorted map prints its entries in the order of their keys.
            shown = self.pick([("%s", "%s"), ("%s.keys()", "zsortedkeys(%s)"), ("%s.values()", "zsortedvalues(%s)")])
            return Stmt(lambda k: "print(%s)" % (shown[0] % k[0]), lambda k: "zprint(%s)" % (shown[1] % k[0]),
                        [var_expr(v)])
        if is_gen(v.t):
            e = self.generic_member(List(v.t[2]), var_expr(v), "all")
        elif is_map(v.t):
            key = str_lit(self.pick(KEYS))
            e = Expr(v.t[1], lambda k: "%s.get(%s, %s)" % (k[0], k[1], k[2]),
                     lambda k: "%s.get(%s, %s)" % (k[0], k[1], k[2]),
                     [var_expr(v), key, self.list_literal(v.t[1], 0, 1)])
        else:
            e = var_expr(v)
        return Stmt(lambda k: "print(%s)" % k[0], lambda k: "zprint(%s)" % k[0], [e])

    def print_stmt(self):
        if self.chance(0.15):
            vs = self.visible(lambda v: v.t == OBJ)
            if vs:
                v = self.pick(vs)
                return Stmt(lambda k: "print(%s)" % k[0], lambda k: "zprint(%s)" % k[0], [var_expr(v)])
        n = 1 if self.chance(0.8) else 2
        es = []
        for _ in range(n):
            t = self.pick([INT, INT, DBL, STR, STR, BOOL, LONG, List(INT), List(STR), List(DBL), List(BOOL), Map(INT), Map(STR),
                           Map(List(INT)), SortedMap(INT), SortedMap(List(STR))])
            if self.narrow and self.chance(0.45):
                t = self.narrow_type() if self.chance(0.8) else List(self.narrow_type())
            if is_map(t) and not is_sorted_map(t):
                # The order of a map's entries is not defined: a map with one entry prints one way.
                es.append(self.one_entry_map(t))
                continue
            es.append(self.expr(t, self.rng.randint(1, 3)))
        if self.cls is None and self.func is None and self.chance(0.1):
            objs = [v for v in self.visible(lambda v: is_class(v.t)) if self.find_class(v.t[1]).find_method("toString")]
            if objs:
                es = [var_expr(self.pick(objs))]
        return Stmt(lambda k: "print(%s)" % ", ".join(k), lambda k: "zprint(%s)" % ", ".join(k), es)

    def one_entry_map(self, t):
        key = zstring_literal(self.pick(KEYS))
        v = self.expr(t[1], 1)
        return Expr(t, lambda k: "{%s: %s}" % (key, k[0]), lambda k: "{%s: %s}" % (key, k[0]), [v])

    def if_stmt(self, depth):
        branches = []
        for i in range(self.rng.randint(1, 3) if self.chance(0.3) else 1):
            # A comparison with null stands where only its truth is read.
            c = (self.chance(0.15) and self.null_test()) or self.expr(BOOL, 2)
            branches.append((c, self.block(self.rng.randint(1, 3), depth - 1)))
        orelse = self.block(self.rng.randint(1, 2), depth - 1) if self.chance(0.5) else None
        return If(branches, orelse)

    def while_stmt(self, depth):
        counter = VarInfo(self.fresh("k"), INT)
        counter.loop = True
        self.declare(counter)
        self.loop_depth += 1
        body = self.block(self.rng.randint(1, 3), depth - 1)
        self.loop_depth -= 1
        return While(counter, self.rng.randint(1, 4), body)

    def for_range(self, depth):
        v = VarInfo(self.fresh("i"), INT)
        v.loop = True
        start = self.rng.randint(-2, 3)
        step = self.pick([1, 1, 1, 2, -1, -2, 3])
        count = self.rng.randint(0, 4)
        stop = start + step * count + (0 if self.chance(0.7) else (1 if step > 0 else -1))
        self.push()
        self.declare(v)
        self.loop_depth += 1
        body = self.block(self.rng.randint(1, 3), depth - 1)
        self.loop_depth -= 1
        self.pop()
        return ForRange(v, start, stop, step, body)

    def for_each(self, depth):
        maps = self.visible(lambda v: is_sorted_map(v.t) and not v.frozen and self.readable(v))
        if maps and self.chance(0.3):
            # The keys of a sorted map, in order; the body leaves its entries be.
            m = self.pick(maps)
            v, body = self.loop_body(STR, [m], depth)
            return ForEach(v, var_expr(m), body, ptransform="zsortedkeys(%s)")
        lists = self.visible(lambda v: is_list(v.t) and not v.frozen)
        if lists and self.chance(0.7):
            src_var = self.pick(lists)
            src = var_expr(src_var)
            et = src_var.t[1]
        else:
            src_var = None
            et = self.pick([INT, STR, DBL])
            src = self.expr(List(et), 2)
        # The loop reads the list's size once: a list the source can be
        # (a variable read anywhere in it, such as either arm of a
        # conditional) keeps its length while the body runs.
        walked = [src_var] if src_var is not None else self.lists_read_by(src, lists)
        v, body = self.loop_body(et, walked, depth)
        return ForEach(v, src, body)

    def loop_body(self, et, walked, depth):
        """The loop variable and the body of a for-each, the collections it walks kept as they are meanwhile."""
        v = VarInfo(self.fresh("x"), et)
        v.loop = True
        for w in walked:
            w.frozen += 1
        self.push()
        self.declare(v)
        self.loop_depth += 1
        body = self.block(self.rng.randint(1, 3), depth - 1)
        self.loop_depth -= 1
        self.pop()
        for w in walked:
            w.frozen -= 1
        return v, body

    @staticmethod
    def lists_read_by(expr, lists):
        read, stack = [], [expr]
        while stack:
            e = stack.pop()
            if "var" in e.tags and e.var is not None:
                read.append(e.var)
            stack.extend(k for k in e.kids if hasattr(k, "tags"))
        return [w for w in lists if any(w is r for r in read)]

    def try_stmt(self, depth):
        self.in_try += 1
        body = self.block(self.rng.randint(1, 4), depth - 1)
        self.in_try -= 1
        catches = []
        names = ["ValueException", "ZeroDivisionException", "IndexException", "KeyException", "Exception",
                 "UncheckedException"]
        errors = [c for c in self.prog.classes if c.is_error]
        names += [c.name for c in errors]
        chosen = self.rng.sample(names, self.rng.randint(1, 2) if self.chance(0.8) else 0)
        # A clause after one that takes its class already is refused ("Unreachable catch type").
        chosen.sort(key=lambda n: -error_depth(n, self.prog))
        for cls in chosen:
            ev = VarInfo(self.fresh("err"), Class(cls))
            ev.loop = True
            self.push()
            self.declare_error(ev)
            cbody = [Stmt(lambda k, cls=cls: 'print("caught %s")' % cls, lambda k, cls=cls: 'zprint("caught %s")' % cls)]
            if self.chance(0.6):
                cbody.append(Stmt(lambda k, ev=ev: "print(%s.message)" % ev.name, lambda k, ev=ev: "zprint(%s.message)" % ev.name))
            cbody += self.block(self.rng.randint(0, 2), depth - 1)
            self.pop()
            catches.append((cls, ev, cbody))
        final = None
        if not catches or self.chance(0.5):
            n = self.rng.randint(1, 3) if self.flow else self.rng.randint(0, 2)
            self.in_finally += 1
            final = [Stmt(lambda k: 'print("finally")', lambda k: 'zprint("finally")')] + self.block(n, depth - 1)
            self.in_finally -= 1
        resources = []
        if self.flow and self.chance(0.3):
            # A label ending in "!" names a resource whose close raises.
            resources = [(self.fresh("r"), self.pick(["a", "b", "c", "d", "e!", "f!"]))
                         for _ in range(self.rng.randint(1, 2))]
        return Try(body, catches, final, resources)

    def guarded_call(self, f):
        """A call of f from the main code whose error, if any, is printed and not raised further."""
        self.push()
        call = self.call_function(f)
        body = [Stmt(lambda k: k[0], lambda k: k[0], [call]) if call.t is None else
                Stmt(lambda k: "print(%s)" % k[0], lambda k: "zprint(%s)" % k[0], [call])]
        self.pop()
        ev = VarInfo(self.fresh("err"), Class("Exception"))
        ev.loop = True
        self.push()
        self.declare_error(ev)
        cbody = [Stmt(lambda k: 'print("caught Exception")', lambda k: 'zprint("caught Exception")'),
                 Stmt(lambda k, ev=ev: "print(%s.message)" % ev.name, lambda k, ev=ev: "zprint(%s.message)" % ev.name)]
        self.pop()
        return Try(body, [("Exception", ev, cbody)], None)

    def loop_around_try(self, depth):
        """A loop whose body is a try statement that leaves an inner loop of
        its own by a return (or a break), with a finally block that breaks or
        continues the outer loop: the finally code runs on the way out of the
        inner loop and its own jump decides where control goes."""
        v = VarInfo(self.fresh("i"), INT)
        v.loop = True
        start = self.rng.randint(0, 2)
        stop = start + self.rng.randint(1, 3)
        self.push()
        self.declare(v)
        self.loop_depth += 1
        t = self.try_stmt(depth - 1)
        inner = self.for_range(max(depth - 2, 1))
        out = self.early_return() if self.func is not None and self.chance(0.7) else self.jump()
        inner.body.append(out)
        t.body.append(inner)
        if t.final is None:
            t.final = [Stmt(lambda k: 'print("finally")', lambda k: 'zprint("finally")')]
        t.final.append(self.jump())
        self.loop_depth -= 1
        self.pop()
        return ForRange(v, start, stop, 1, [t])

    def declare_error(self, ev):
        # An error variable is read only by the catch's own statements.
        ev.t = ("Error", ev.t[1])
        self.declare(ev)

    def collection_update(self):
        vs = self.visible(lambda v: (is_list(v.t) or is_map(v.t) or is_set(v.t)) and not v.loop
                          and not (is_sorted_map(v.t) and v.frozen))
        if not vs:
            return None
        v = self.pick(vs)
        t = v.t
        recv = var_expr(v)
        if is_list(t):
            et = t[1]
            r = self.rng.random()
            if v.frozen:
                if r < 0.5 and not is_class(et):
                    return self.element_store(v)
                return None
            if r < 0.35:
                return Stmt(lambda k: "%s.add(%s)" % (k[0], k[1]), lambda k: "zadd(%s, %s)" % (k[0], k[1]),
                            [recv, self.expr(et, 2)])
            if r < 0.55:
                if is_class(et):
                    return None
                return self.element_store(v)
            if r < 0.59 and not is_class(et):
                return self.slice_store(v)
            if r < 0.62:
                return Stmt(lambda k: "%s.add(%s, %s)" % (k[0], k[1], k[2]), lambda k: "zinsert(%s, %s, %s)" % (k[0], k[1], k[2]),
                            [recv, int_lit(self.pick([0, 0, 1])), self.expr(et, 1)])
            if r < 0.7:
                return Stmt(lambda k: "%s.removeAt(%s)" % (k[0], k[1]), lambda k: "zremoveat(%s, %s)" % (k[0], k[1]),
                            [recv, int_lit(self.small_index())])
            if is_class(et):
                return None
            if r < 0.78:
                if self.chance(0.5):
                    return Stmt(lambda k: "print(%s.remove(%s))" % (k[0], k[1]), lambda k: "zprint(zremove(%s, %s))" % (k[0], k[1]),
                                [recv, self.expr(et, 1)])
                return Stmt(lambda k: "%s.remove(%s)" % (k[0], k[1]), lambda k: "zremove(%s, %s)" % (k[0], k[1]),
                            [recv, self.expr(et, 1)])
            if r < 0.86:
                return Stmt(lambda k: "%s.sort()" % k[0], lambda k: "zsort(%s)" % k[0], [recv])
            if r < 0.94:
                return Stmt(lambda k: "%s.reverse()" % k[0], lambda k: "zreverse(%s)" % k[0], [recv])
            if r < 0.97:
                return Stmt(lambda k: "%s.clear()" % k[0], lambda k: "%s.clear()" % k[0], [recv])
            return Stmt(lambda k: "%s.addAll(%s)" % (k[0], k[1]), lambda k: "zaddall(%s, %s)" % (k[0], k[1]),
                        [recv, self.expr(t, 1)])
        if is_map(t):
            vt = t[1]
            key = str_lit(self.pick(KEYS)) if self.chance(0.85) else self.expr(STR, 1)
            r = self.rng.random()
            if r < 0.5:
                e = self.expr(vt, 2)
                if not self.guard_raising(None, e):
                    return None
                # Zolv evaluates the map, the key and then the value; python's
                # own store would take the value first.
                return Stmt(lambda k: "%s[%s] = %s" % (k[0], k[1], k[2]), lambda k: "zmapput(%s, %s, %s)" % (k[0], k[1], k[2]),
                            [recv, key, e])
            if r < 0.8 and is_list(vt):
                # The list a map holds changed through a read of it:
                # m["k"].add(x), m["k"][i] = x, mostly where the key is there.
                e = self.expr(vt[1], 1)
                if not self.guard_raising(None, e):
                    return None
                if self.chance(0.7):
                    change = Stmt(lambda k: "%s[%s].add(%s)" % (k[0], k[1], k[2]),
                                  lambda k: "zadd(zkey(%s, %s), %s)" % (k[0], k[1], k[2]), [recv, key, e])
                else:
                    idx = int_lit(self.small_index())
                    change = Stmt(lambda k: "%s[%s][%s] = %s" % (k[0], k[1], k[2], k[3]),
                                  lambda k: "zsetidx(zkey(%s, %s), %s, %s)" % (k[0], k[1], k[2], k[3]),
                                  [recv, key, idx, e])
                if "literal" not in key.tags or self.chance(0.2):
                    return change
                there = Expr(BOOL, lambda k: "(%s in %s)" % (k[0], k[1]), membership_py,
                             [key.copy_with([]), var_expr(v)])
                return If([(there, [change])], None)
            if r < 0.75 and vt in NUMERIC:
                e = self.expr(vt, 1)
                if not self.guard_raising(None, e):
                    return None
                op = self.pick(["+", "-", "*"])
                if vt == DBL:
                    pf = lambda k: "%s[%s] = zkey(%s, %s) %s %s" % (k[0], k[1], k[0], k[1], op, k[2])
                else:
                    pf = lambda k: "%s[%s] = w32(zkey(%s, %s) %s %s)" % (k[0], k[1], k[0], k[1], op, k[2])
                return Stmt(lambda k: "%s[%s] %s= %s" % (k[0], k[1], op, k[2]), pf, [recv, key, e])
            if r < 0.9:
                return Stmt(lambda k: "%s.remove(%s)" % (k[0], k[1]), lambda k: "zmapremove(%s, %s)" % (k[0], k[1]), [recv, key])
            return Stmt(lambda k: "print(%s.remove(%s))" % (k[0], k[1]), lambda k: "zprint(zmapremove(%s, %s))" % (k[0], k[1]),
                        [recv, key])
        et = t[1]
        item = self.expr(et, 1)
        r = self.rng.random()
        if r < 0.6:
            return Stmt(lambda k: "%s.add(%s)" % (k[0], k[1]), lambda k: "%s.add(%s)" % (k[0], k[1]), [recv, item])
        if r < 0.8:
            return Stmt(lambda k: "%s.remove(%s)" % (k[0], k[1]), lambda k: "zsetremove(%s, %s)" % (k[0], k[1]), [recv, item])
        return Stmt(lambda k: "print(%s.remove(%s))" % (k[0], k[1]), lambda k: "zprint(zsetremove(%s, %s))" % (k[0], k[1]),
                    [recv, item])

    def slice_store(self, v):
        """v[a:b] = x (and v[a:], v[:b], v[a:b:s], v[::s]) on a list or a text
        variable: a range of step 1 is replaced whole, so the length may
        change; an extended one takes exactly as many values as it selects."""
        lo = self.pick([-9, -3, -1, 0, 1, 2, 4, 9])
        hi = self.pick([-9, -2, -1, 0, 1, 3, 5, 9])
        form = self.rng.randint(0, 4)
        step = self.pick([-2, -1, 2, 3]) if form >= 3 else 1
        has_lo = form in (0, 1, 3)
        has_hi = form in (0, 2, 3)
        written = "%s:%s" % (lo if has_lo else "", hi if has_hi else "") + (":%d" % step if form >= 3 else "")
        args = "%d, %d, %d, %s, %s" % (lo, hi, step, has_lo, has_hi)
        src = self.expr(v.t, 1)
        if not self.guard_raising(v, src):
            return None
        if v.t == STR:
            return Stmt(lambda k: "%s[%s] = %s" % (v.name, written, k[0]),
                        lambda k: "%s = zstrsliceassign(%s, %s, %s)" % (v.pyname(), v.pyname(), args, k[0]), [src],
                        tags=("raises", "assign"))
        return Stmt(lambda k: "%s[%s] = %s" % (k[0], written, k[1]),
                    lambda k: "zsliceassign(%s, %s, %s)" % (k[0], args, k[1]), [var_expr(v), src], tags=("raises",))

    def element_store(self, v):
        et = v.t[1]
        # A store at the index equal to the size appends: a list that a loop
        # walks is written only from its end, which never grows it.
        idx = int_lit(self.pick([-1, -1, -2]) if v.frozen else self.small_index())
        recv = var_expr(v)
        if et in (INT, LONG) and self.chance(0.4):
            op = self.pick(["+", "-", "*"])
            e = self.expr(et, 1)
            if not self.guard_raising(None, e):
                return None
            return Stmt(lambda k: "%s[%s] %s= %s" % (k[0], k[1], op, k[2]),
                        lambda k: "zsetidx(%s, %s, wrap(zidx(%s, %s) %s %s, %d))" % (k[0], k[1], k[0], k[1], op, k[2], bits(et)),
                        [recv, idx, e])
        e = self.expr(et, 2)
        if not self.guard_raising(None, e):
            return None
        return Stmt(lambda k: "%s[%s] = %s" % (k[0], k[1], k[2]), lambda k: "zsetidx(%s, %s, %s)" % (k[0], k[1], k[2]),
                    [recv, idx, e])

    def object_update(self):
        if self.lambda_params is None and self.chance(0.35):
            s = self.static_or_property_store()
            if s is not None:
                return s
        options = []
        for v in self.visible(lambda v: is_class(v.t)):
            c = self.find_class(v.t[1])
            for n, ft, _ in c.all_fields():
                options.append((var_expr(v), n, ft, False))
        if self.cls is not None and self.lambda_params is None and self.func is not None:
            for n, ft, _ in self.cls.all_fields():
                options.append((None, n, ft, True))
        if not options:
            return None
        recv, n, ft, own = self.pick(options)
        e = self.expr(ft, 2)
        if not self.guard_raising(None, e):
            return None
        zt = ("this." if self.chance(0.5) else "") + n if own else None
        if ft in (INT, DBL) and self.chance(0.4):
            op = self.pick(["+", "-", "*"])
            if own:
                pf = (lambda k: "self.%s = w32(self.%s %s %s)" % (n, n, op, k[0])) if ft == INT else \
                    (lambda k: "self.%s = self.%s %s %s" % (n, n, op, k[0]))
                return Stmt(lambda k: "%s %s= %s" % (zt, op, k[0]), pf, [e])
            pf = (lambda k: "%s.%s = w32(%s.%s %s %s)" % (k[0], n, k[0], n, op, k[1])) if ft == INT else \
                (lambda k: "%s.%s = %s.%s %s %s" % (k[0], n, k[0], n, op, k[1]))
            return Stmt(lambda k: "%s.%s %s= %s" % (k[0], n, op, k[1]), pf, [recv, e])
        if own:
            return Stmt(lambda k: "%s = %s" % (zt, k[0]), lambda k: "self.%s = %s" % (n, k[0]), [e])
        return Stmt(lambda k: "%s.%s = %s" % (k[0], n, k[1]), lambda k: "%s.%s = %s" % (k[0], n, k[1]), [recv, e])

    def static_or_property_store(self):
        """Base.count = e, Base.count += e, o.prop = e (its setter stores into a field)."""
        options = [("static", c, n) for c, n in self.statics()]
        for v in self.visible(lambda v: is_class(v.t) and self.readable(v)):
            for n, pt, _, target in self.find_class(v.t[1]).all_props():
                if target is not None:
                    options.append(("prop", v, (n, pt)))
        if self.cls is not None and self.func is not None:
            options += [("this_prop", None, (n, pt)) for n, pt, _, target in self.cls.all_props() if target]
        if not options:
            return None
        kind, c, n = self.pick(options)
        if kind == "static":
            e = self.expr(INT, 2)
            if not self.guard_raising(None, e):
                return None
            target = "%s.%s" % (c.name, n)
            if self.chance(0.6):
                # The right-hand side is evaluated before the field is read.
                op = self.pick(["+", "-", "*"])
                pyop = {"+": "(%s) + %s", "-": "-(%s) + %s", "*": "(%s) * %s"}[op]
                return Stmt(lambda k: "%s %s= %s" % (target, op, k[0]),
                            lambda k: "%s = w32(%s)" % (target, pyop % (k[0], target)), [e], tags=("construct",))
            return Stmt(lambda k: "%s = %s" % (target, k[0]), lambda k: "%s = %s" % (target, k[0]), [e],
                        tags=("construct",))
        n, pt = n
        e = self.expr(pt, 2)
        if not self.guard_raising(None, e):
            return None
        if kind == "this_prop":
            return Stmt(lambda k: "this.%s = %s" % (n, k[0]), lambda k: "self.%s = %s" % (n, k[0]), [e])
        return Stmt(lambda k: "%s.%s = %s" % (k[0], n, k[1]), lambda k: "%s.%s = %s" % (k[0], n, k[1]),
                    [var_expr(c), e])

    def jump(self):
        word = self.pick(["break", "continue"])
        s = Stmt(lambda k: word, lambda k: word, kind="jump")
        if self.flow and self.chance(0.3):
            return s
        c = self.expr(BOOL, 1)
        return If([(c, [s])], None)

    def early_return(self):
        f = self.func
        if f.ret is None:
            s = Stmt(lambda k: "return", lambda k: "return", kind="return")
        else:
            e = self.expr(f.ret, 2)
            s = Stmt(lambda k: "return %s" % k[0], lambda k: "return %s" % k[0], [e], kind="return")
        if self.flow and self.chance(0.3):
            return s
        return If([(self.expr(BOOL, 1), [s])], None)

    def throw_stmt(self):
        errors = [c for c in self.prog.classes if c.is_error]
        if errors and self.chance(0.4):
            cls = self.pick(errors).name
        else:
            cls = self.pick(["ValueException", "ValueException", "IndexException", "KeyException", "Exception"])
        msg = self.expr(STR, 1) if self.chance(0.3) else str_lit(self.pick(["bad", "stop", "oops", "no"]))
        if self.func is not None:
            self.func.raises = True
        s = Stmt(lambda k: "throw %s(%s)" % (cls, k[0]), lambda k: "raise %s(%s)" % (cls if cls != "Exception" else "Exception_", k[0]),
                 [msg], tags=("raises",))
        if self.chance(0.7):
            return If([(self.expr(BOOL, 1), [s])], None)
        return s

    def call_stmt(self):
        options = []
        for f in self.prog.functions:
            if f is not self.func:
                options.append(lambda f=f: self.call_function(f))
        for v in self.visible(lambda v: is_fn(v.t)):
            options.append(lambda v=v: self.call_lambda_var(v))
        for v in self.visible(lambda v: v.t == ("Nested",)):
            options += [lambda v=v: self.call_nested(v)] * 2
        if not options:
            return None
        e = self.pick(options)()
        if e.t is None:
            return Stmt(lambda k: k[0], lambda k: k[0], [e])
        return Stmt(lambda k: "print(%s)" % k[0], lambda k: "zprint(%s)" % k[0], [e])

    # ---- definitions -----------------------------------------------------

    def function(self, flow=False):
        name = self.fresh("f")
        kinds = [INT, INT, DBL, STR, LONG, BOOL, List(INT), List(STR)]
        kinds += [Iface(i.name) for i in self.prog.interfaces]
        kinds += [Class(c.name) for c in self.prog.classes if not c.is_error][:1]
        if self.narrow:
            kinds += list(NARROW) + [List(self.narrow_type())]
        params = [VarInfo(self.fresh("a"), self.pick(kinds)) for _ in range(self.rng.randint(0, 3))]
        ret = self.pick([INT, INT, STR, DBL, BOOL, LONG, List(INT), None])
        if self.narrow and self.chance(0.4):
            ret = self.narrow_type()
        f = FuncDef(name, params, ret, [])
        saved = self.scopes
        self.scopes = [Scope()]
        for p in params:
            self.declare(p)
        self.func = f
        self.flow = flow
        self.lines_left = self.rng.randint(12, 30) if flow else self.rng.randint(2, 6)
        body = self.block(self.rng.randint(2, 5), 4) if flow else self.block(self.rng.randint(1, 4), 2)
        self.flow = False
        if ret is not None:
            self.push()
            body.append(Stmt(lambda k: "return %s" % k[0], lambda k: "return %s" % k[0], [self.expr(ret, 2)],
                             kind="final_return"))
            self.pop()
        f.body = body
        f.raises = f.raises or any(s_has_tag(s, "raises") for s in body)
        self.func = None
        self.scopes = saved
        self.prog.functions.append(f)

    def classes(self):
        base = ClassDef(self.fresh("Base"), None)
        self.class_members(base, None)
        self.prog.classes.append(base)
        own = [m for m in base.methods if m.name != "toString"]
        if own and self.chance(0.45):
            i = InterfaceDef(self.fresh("Shape"), self.rng.sample(own, self.rng.randint(1, len(own))))
            base.ifaces.append(i)
            self.prog.interfaces.append(i)
        for _ in range(self.rng.randint(0, 2)):
            parent = self.pick([c for c in self.prog.classes if not c.is_error])
            c = ClassDef(self.fresh("Sub"), parent)
            self.class_members(c, parent)
            self.prog.classes.append(c)

    def statics_and_properties(self, c):
        """A static counter that the constructor steps, and properties whose
        getters compute from the fields and whose setters store into one."""
        if self.chance(0.35):
            c.statics.append((self.fresh("count"), self.rng.randint(-3, 10)))
        for _ in range(self.rng.choice([0, 0, 1, 1, 2])):
            pt = self.pick([INT, INT, STR, DBL, BOOL])
            self.scopes = [Scope()]
            getter = None
            for _ in range(4):
                e = self.expr(pt, 2)
                if not e.has_tag("raises") and not e.has_tag("call"):
                    getter = e
                    break
            if getter is None:
                getter = self.literal(pt, True)
            targets = [n for n, ft, _ in c.fields if ft == pt]
            target = self.pick(targets) if targets and self.chance(0.7) else None
            c.props.append((self.fresh("pr"), pt, getter, target))

    def error_class(self):
        c = ClassDef(self.fresh("Oops"), None)
        c.is_error = True
        p = VarInfo(self.fresh("a"), STR)
        c.ctor_params = [p]
        c.super_args = [Expr(STR, lambda k: "%s + %s" % (zstring_literal("oops: "), p.name),
                             lambda k: "%s + %s" % (zstring_literal("oops: "), p.name))]
        self.prog.classes.append(c)

    def class_members(self, c, parent):
        saved = self.scopes
        self.cls = c
        for _ in range(self.rng.randint(1 if parent is None else 0, 3 if parent is None else 1)):
            ft = self.pick([INT, INT, STR, DBL, BOOL])
            if self.narrow and self.chance(0.4):
                ft = self.narrow_type()
            default = None
            if self.chance(0.4):
                self.scopes = [Scope()]
                default = self.literal(ft)
            c.fields.append((self.fresh("fd"), ft, default))
        if parent is None:
            self.statics_and_properties(c)
        # The constructor: parameters for the base's arguments and for its own fields.
        self.scopes = [Scope()]
        if parent is not None:
            for p in parent.ctor_params:
                q = VarInfo(self.fresh("a"), p.t)
                c.ctor_params.append(q)
                self.declare(q)
            c.super_args = [var_expr(q) for q in c.ctor_params]
        for n, ft, default in c.fields:
            if default is None or self.chance(0.3):
                q = VarInfo(self.fresh("a"), ft)
                c.ctor_params.append(q)
                self.declare(q)
                this = self.chance(0.6)
                c.ctor_body.append(Stmt(lambda k, n=n, this=this: ("this." if this else "") + "%s = %s" % (n, k[0]),
                                        lambda k, n=n: "self.%s = %s" % (n, k[0]), [var_expr(q)]))
        for n, _ in c.statics:
            step = self.rng.randint(1, 3)
            c.ctor_body.append(Stmt(lambda k, n=n, step=step: "%s.%s += %d" % (c.name, n, step),
                                    lambda k, n=n, step=step: "%s.%s = w32(%s.%s + %d)" % (c.name, n, c.name, n, step)))
        # Methods: new ones, and overrides of the parent's.
        inherited = parent.all_methods() if parent else []
        plans = []
        for m in inherited:
            if m.name != "toString" and self.chance(0.6):
                plans.append((m.name, m.params, m.ret, True))
        for _ in range(self.rng.randint(1, 2) if parent is None else self.rng.randint(0, 1)):
            params = [VarInfo(self.fresh("a"), self.pick([INT, DBL, STR])) for _ in range(self.rng.randint(0, 2))]
            plans.append((self.fresh("m"), params, self.pick([INT, INT, STR, DBL, BOOL]), False))
        if self.chance(0.4) and not any(m.name == "toString" for m in inherited):
            plans.append(("toString", [], STR, False))
        elif any(m.name == "toString" for m in inherited) and self.chance(0.5):
            plans.append(("toString", [], STR, True))
        for name, params, ret, override in plans:
            ps = [VarInfo(self.fresh("a"), p.t) for p in params] if override else params
            m = FuncDef(name, ps, ret, [], owner=c.name)
            m.overrides = override
            if override:
                m.rank = parent.find_method(name).rank
            else:
                self.method_rank += 1
                m.rank = self.method_rank
            self.scopes = [Scope()]
            for p in ps:
                self.declare(p)
            self.func = m
            self.lines_left = self.rng.randint(0, 3)
            body = self.block(self.rng.randint(0, 2), 1)
            self.push()
            body.append(Stmt(lambda k: "return %s" % k[0], lambda k: "return %s" % k[0], [self.expr(ret, 2)],
                             kind="final_return"))
            self.pop()
            m.body = body
            m.raises = m.raises or any(s_has_tag(s, "raises") for s in body)
            self.func = None
            c.methods.append(m)
        # A method that overrides one that raises may raise too, and the other way round.
        for m in c.methods:
            if m.overrides:
                base_m = parent.find_method(m.name)
                if m.raises or base_m.raises:
                    mark_raises(self.prog, c, m.name)
        self.cls = None
        self.scopes = saved

    def program(self):
        size = self.size
        if self.chance(0.3):
            self.prog.generics.append(GenericClassDef(self.fresh("Hold")))
        if self.chance(0.2):
            self.error_class()
        if self.chance(0.55):
            self.classes()
        for _ in range(self.rng.randint(0, 3)):
            self.function()
        flows = []
        for _ in range(self.rng.randint(1, 2) if self.chance(0.6) else 0):
            self.function(flow=True)
            flows.append(self.prog.functions[-1])
        self.scopes = [Scope()]
        self.func = None
        self.lines_left = int(self.rng.randint(6, 22) * size)
        main = []
        while self.lines_left > 0:
            s = self.statement(2)
            if s is not None:
                main.append(s)
        for f in flows:
            main.append(self.guarded_call(f))
        self.prog.main = main
        self.class_scene()
        self.deep_scene()
        return self.prog

    def deep_scene(self):
        """A share of the programs gets a scene of recursion, deeper generics
        and closures (deepscene.py), called first in the main code. Its
        choices come from a stream of their own, seeded by the program's
        seed, so every other program and every other part of this one stays
        as it was."""
        rng = random.Random("deep:%s" % self.seed)
        if rng.random() >= DEEP_SCENE_SHARE:
            return
        f = deep_scene(rng, "Dz")
        self.prog.functions.append(f)
        call = Expr(None, lambda k: "%s()" % f.name, lambda k: "%s()" % f.name, [], tags=("call",), extra=f)
        self.prog.main.insert(0, Stmt(lambda k: k[0], lambda k: k[0], [call]))

    def class_scene(self):
        """A share of the programs gets a scene of classes of its own (classscene.py),
        called first in the main code. Its random choices come from a
        generator of their own, so the rest of the program is what it would be
        without it."""
        rng = random.Random(repr(self.rng.getstate()) + "classes")
        if rng.random() >= CLASS_SCENE_SHARE:
            return
        f = class_scene(rng, self.fresh("K"), self.known("unwritten_field_equality"))
        self.prog.functions.append(f)
        call = Expr(None, lambda k: "%s()" % f.name, lambda k: "%s()" % f.name, [], tags=("call",), extra=f)
        self.prog.main.insert(0, Stmt(lambda k: k[0], lambda k: k[0], [call]))


# The String methods that store their result back into a variable receiver,
# with their twins.
WRITE_BACK = [("upper", "zupper(%s)"), ("lower", "zlower(%s)"), ("trim", "ztrim(%s)"), ("ltrim", "zltrim(%s)"),
              ("rtrim", "zrtrim(%s)"), ("capitalize", "zcapitalize(%s)"), ("title", "ztitle(%s)"),
              ("removeAccents", "zremoveaccents(%s)")]


ERROR_PARENTS = {"Exception": None, "UncheckedException": "Exception", "ValueException": "UncheckedException",
                 "ZeroDivisionException": "UncheckedException", "IndexException": "UncheckedException",
                 "KeyException": "UncheckedException"}


def error_depth(name, prog):
    """How far below Exception an error class is: catches go deepest first."""
    depth = 0
    while name in ERROR_PARENTS and ERROR_PARENTS[name]:
        name = ERROR_PARENTS[name]
        depth += 1
    if name not in ERROR_PARENTS:
        depth = 1
    return depth


def mark_raises(prog, cls, name):
    for c in prog.classes:
        for m in c.methods:
            if m.name == name:
                m.raises = True


RAISING_HELPERS = ("zsetidx(", "zinsert(", "zremoveat(", "zkey(", "zidx(", "zfloordiv(", "zmod(", "zdiv(", "zfmod(",
                   "zffloordiv(", "raise ")


def s_has_tag(s, tag):
    if tag in s.tags or any(e.has_tag(tag) for e in s.exprs):
        return True
    if tag == "raises":
        # Statements that raise through the runtime (an element store out of range, a missing key).
        text = "\n".join(s.plines(""))
        if any(h in text for h in RAISING_HELPERS):
            return True
    return any(s_has_tag(x, tag) for b in s.child_blocks() for x in b)


def membership_py(k):
    """x in c: Zolv evaluates the collection before the element."""
    return "zcontains(%s, %s)" % (k[1], k[0])


def less_operand(text):
    """The left operand of "<". A name followed by "<" may open a generic
    argument list that reads on to a later ">" before "(": in
    [(i < j), (i > (2))] the text "i<j),(i>" would be the arguments of a call
    of i. A parenthesised name is no name."""
    if all(c.isalnum() or c in "_." for c in text):
        return "(" + text + ")"
    return text


def negation(k):
    """Unary minus. A "-" written right before a digit is the sign of a literal
    (so (-0.0) is the literal -0.0): before a number the operator is spaced."""
    return ("(- %s)" if k[0][:1].isdigit() else "(-%s)") % k[0]


def receiver_text(text):
    """A member call's receiver: a name or a parenthesised text as it is, anything else in parentheses."""
    if text.isidentifier() or (text.startswith("(") and balanced_parenthesis(text)):
        return text
    return "(" + text + ")"


def balanced_parenthesis(text):
    """Is text one parenthesised group from its first character to its last?"""
    depth = 0
    for i, c in enumerate(text):
        if c == "(":
            depth += 1
        elif c == ")":
            depth -= 1
            if depth == 0 and i != len(text) - 1:
                return False
    return depth == 0


def fstring_field_ok(text):
    return not any(c in text for c in "\\\"'{}:")


def constant_value(e):
    """The value of an expression made of literals only, as the twin computes it; None when it raises."""
    import zolvtwin
    try:
        return eval(e.py(), dict(vars(zolvtwin)))
    except BaseException:
        return None


def generate(seed, known_faults=False, size=1.0):
    return Generator(seed, known_faults=known_faults, size=size).program()
