"""Deep scenes: a share of the generated programs gets one, a set of
definitions of its own and a function that puts them to work, called first
in the main code. They hold what the rest of the generator leaves out:

- recursion whose depth the scene bounds itself (every recursive call
  counts an Int argument down to a base case, and the first argument is a
  constant the scene picks): a function and a method that count down,
  two functions that call each other, recursion through a lambda held in a
  local or in a field, and recursion inside a try with catch and finally
  that raises at a chosen depth and is caught at a chosen higher level or
  by the caller;
- generics a level deeper: a class of two type parameters whose methods
  swap them and map one through a generic method of its own, classes
  nested as type arguments (`Pair<Hold<Int>, ArrayList<String>>`,
  `HashMap<String, ArrayList<Hold<Long>>>`), a function bounded by an
  interface, generic functions called with explicit and with inferred type
  arguments, and holders of the scene's own class;
- closures: lambdas made in loops (each sees its own iteration's value),
  locals changed after a lambda read them (the lambda keeps the value it
  read when it was made) or that a lambda steps (shared), functions and
  lambdas that return lambdas, lambdas kept in lists and maps and called
  later, lambdas that call methods of objects they captured (the receiver
  is read when the lambda is made, the method runs at each call, while a
  field read through the receiver is read when the lambda is made);
- errors raised inside a lambda that a generic function or method calls,
  caught by the caller.

Each probe prints what it finds, so the shrinker can drop them one by one.
The twin is python that mirrors the Zolv text; it calls zolvtwin.py where
Zolv's rules are not python's.
"""
from classscene import Probe, SceneDef, zs

# Values of the types a generic class is instantiated with: (Zolv type, list
# of (Zolv literal, python literal)).
VALUES = {
    "Int": [("0", "0"), ("7", "7"), ("(-3)", "(-3)"), ("2147483647", "2147483647"), ("(-2147483648)", "(-2147483648)")],
    "Long": [("5000000000L", "5000000000"), ("(-7L)", "(-7)"), ("9223372036854775807L", "9223372036854775807"), ("0L", "0")],
    "Double": [("1.5", "1.5"), ("(-0.25)", "(-0.25)"), ("1e+20", "1e+20"), ("0.1", "0.1"), ("3.0", "3.0")],
    "String": [('""', '""'), ('"a"', '"a"'), ('"été"', '"été"'), ('"x y"', '"x y"')],
    "Boolean": [("true", "True"), ("false", "False")],
    "Byte": [("Byte(250)", "250"), ("Byte(0)", "0"), ("Byte(7)", "7")],
    "UInt": [("4294967295u", "4294967295"), ("0u", "0"), ("7U", "7")],
    "ULong": [("18446744073709551615UL", "18446744073709551615"), ("1ul", "1"), ("0x10uL", "16")],
    # Floats as the single-precision values the literals round to.
    "Float": [("0.1f", "0.10000000149011612"), ("16777217.0f", "16777216.0"), ("Float(-2.5)", "(-2.5)")],
}

# A lambda from each type to String and to Int: (Zolv body, python body) over
# the parameter q.
TO_STRING = {
    "Int": ('"n" + q', 'zconcat("n", q)'),
    "Long": ('"L" + q', 'zconcat("L", q)'),
    "Double": ('"d" + q', 'zconcat("d", q)'),
    "String": ('q + "!"', 'zconcat(q, "!")'),
    "Boolean": ('"b" + q', 'zconcat("b", q)'),
    "Byte": ('"y" + q', 'zconcat("y", q)'),
    "UInt": ('"u" + q', 'zconcat("u", q)'),
    "ULong": ('"w" + q', 'zconcat("w", q)'),
    "Float": ('"f" + q', 'zconcat("f", q)'),
}
TO_INT = {
    "Int": ("q * 3 + 1", "w32(w32(q * 3) + 1)"),
    "Long": ("Int(q % 1000L)", None),  # conversions are no lambda's
    "Double": (None, None),
    "String": ("q.size + 2", "w32(len(q) + 2)"),
    "Boolean": (None, None),
    "Byte": ("q + 1", "w32(q + 1)"),
    "UInt": (None, None),
    "ULong": (None, None),
    "Float": (None, None),
}
# Lambdas over values of a type parameter, (Zolv body, python body) over q.
SAME_TYPE = {
    "Int": ("q * 2147483647 + 1", "w32(w32(q * 2147483647) + 1)"),
    "Long": ("q * 3L - 1L", "w64(w64(q * 3) - 1)"),
    "Double": ("q * q + 0.5", "q * q + 0.5"),
    "String": ('q + q + "."', 'zconcat(zconcat(q, q), ".")'),
    "Boolean": ("not q", "not q"),
    "Byte": ("q + Byte(3)", "znum('+', q, 3, 'Byte')"),
    "UInt": ("q * 3u + 1u", "znum('+', znum('*', q, 3, 'UInt'), 1, 'UInt')"),
    "ULong": ("q * 2UL + 5UL", "znum('+', znum('*', q, 2, 'ULong'), 5, 'ULong')"),
    "Float": ("q * q + 0.5f", "znum('+', znum('*', q, q, 'Float'), 0.5, 'Float')"),
}


class Deep:
    def __init__(self, rng, prefix):
        self.rng = rng
        self.p = prefix
        self.n = 0

    def fresh(self, stem):
        self.n += 1
        return "%s%s%d" % (self.p.lower(), stem, self.n)

    def chance(self, p):
        return self.rng.random() < p

    def small(self, lo=-3, hi=9):
        return self.rng.randint(lo, hi)

    def value(self, t):
        return self.rng.choice(VALUES[t])

    # ---- the definitions -------------------------------------------------

    def definitions(self):
        p = self.p
        r = self.rng
        self.k1, self.k2 = r.choice([1, 3, 7, 46341, -2]), self.small(-5, 5)
        self.pair, self.hold, self.bag, self.big = p + "Pair", p + "Hold", p + "Bag", p + "BigBag"
        self.weigh, self.walk, self.oops = p + "Weigh", p + "Walk", p + "Oops"
        self.bag_k, self.big_k = self.small(1, 4), self.small(-3, 6)
        self.walk_c = self.small(-2, 5)
        z = [
            "class %s extends Exception:" % self.oops, "    %s(a as String):" % self.oops,
            "        super(\"deep: \" + a)", "",
            "class %s<A, B>:" % self.pair, "    first as A", "    second as B",
            "    %s(a as A, b as B):" % self.pair, "        first = a", "        second = b",
            "    swap() as %s<B, A>:" % self.pair, "        return %s<B, A>(second, first)" % self.pair,
            "    mapFirst<C>(f as (A) -> C) as %s<C, B>:" % self.pair,
            "        return %s<C, B>(f(first), second)" % self.pair,
            "    toString() as String:", "        return \"(\" + first + \", \" + second + \")\"", "",
            "class %s<T>:" % self.hold, "    item as T", "    seen as Int",
            "    %s(item as T):" % self.hold, "        this.item = item", "        seen = 0",
            "    get() as T:", "        seen += 1", "        return item",
            "    put(x as T):", "        item = x",
            "    pairWith<U>(u as U) as %s<T, U>:" % self.pair, "        return %s<T, U>(item, u)" % self.pair,
            "    apply(f as (T) -> Int) as Int:", "        return f(item) + seen",
            "    later() as () -> T:", "        return lambda () as T: this.item",
            "    toString() as String:", "        return \"H(\" + item + \")\"", "",
            "interface %s:" % self.weigh, "    weight() as Int", "",
            "class %s implements %s:" % (self.bag, self.weigh), "    n as Int",
            "    %s(n as Int):" % self.bag, "        this.n = n",
            "    weight() as Int:", "        return n * %d" % self.bag_k,
            "    grow(d as Int):", "        n += d",
            "    countdown(k as Int) as Int:", "        if k <= 0:", "            return n",
            "        return k + countdown(k - 1)",
            "    toString() as String:", "        return \"Bag\" + n", "",
            "class %s extends %s:" % (self.big, self.bag), "    %s(n as Int):" % self.big, "        super(n)",
            "    weight() as Int:", "        return n + %d" % self.big_k,
            "    toString() as String:", "        return \"Big\" + n", "",
            "class %s:" % self.walk, "    fn as (Int) -> Int",
            "    %s(k as Int):" % self.walk, "        fn = lambda (x as Int) as Int: x * k + %d" % self.walk_c,
            "    go(n as Int) as Int:", "        if n <= 0:", "            return 0",
            "        return fn(n) + go(n - 1)", "",
        ]
        py = [
            "class %s(Exception_):" % self.oops, "    zolv_name = %r" % self.oops, "    def __init__(self, a):",
            "        super().__init__(zconcat(\"deep: \", a))", "",
            "class %s(ZObject):" % self.pair, "    def __init__(self, a, b):", "        self.first = a",
            "        self.second = b", "    def swap(self):", "        return %s(self.second, self.first)" % self.pair,
            "    def mapFirst(self, f):", "        return %s(f(self.first), self.second)" % self.pair,
            "    def toString(self):",
            "        return zconcat(zconcat(zconcat(zconcat(\"(\", self.first), \", \"), self.second), \")\")", "",
            "class %s(ZObject):" % self.hold, "    def __init__(self, item):", "        self.item = item",
            "        self.seen = 0", "    def get(self):", "        self.seen = w32(self.seen + 1)",
            "        return self.item", "    def put(self, x):", "        self.item = x",
            "    def pairWith(self, u):", "        return %s(self.item, u)" % self.pair,
            "    def apply(self, f):", "        return w32(f(self.item) + self.seen)",
            "    def later(self):", "        return lambda item=self.item: item",
            "    def toString(self):", "        return zconcat(zconcat(\"H(\", self.item), \")\")", "",
            "class %s(ZObject):" % self.bag, "    def __init__(self, n):", "        self.n = n",
            "    def weight(self):", "        return w32(self.n * %d)" % self.bag_k,
            "    def grow(self, d):", "        self.n = w32(self.n + d)",
            "    def countdown(self, k):", "        if k <= 0:", "            return self.n",
            "        return w32(k + self.countdown(k - 1))",
            "    def toString(self):", "        return zconcat(\"Bag\", self.n)", "",
            "class %s(%s):" % (self.big, self.bag), "    def weight(self):",
            "        return w32(self.n + %d)" % self.big_k,
            "    def toString(self):", "        return zconcat(\"Big\", self.n)", "",
            "class %s(ZObject):" % self.walk, "    def __init__(self, k):",
            "        self.fn = lambda x, k=k: w32(w32(x * k) + %d)" % self.walk_c,
            "    def go(self, n):", "        if n <= 0:", "            return 0",
            "        return w32(self.fn(n) + self.go(n - 1))", "",
        ]
        # Functions: recursion of each kind, generic functions, a raising helper.
        self.sumdown, self.even, self.odd = p.lower() + "Sumdown", p.lower() + "Even", p.lower() + "Odd"
        self.tri, self.fold, self.dive = p.lower() + "Tri", p.lower() + "Fold", p.lower() + "Dive"
        self.heaviest, self.first_of, self.map_all = p.lower() + "Heaviest", p.lower() + "FirstOf", p.lower() + "MapAll"
        self.apply_all, self.fail, self.adder = p.lower() + "ApplyAll", p.lower() + "Fail", p.lower() + "Adder"
        self.compose = p.lower() + "Compose"
        self.nest, self.build, self.scale = p.lower() + "Nest", p.lower() + "Build", p + "Scale"
        self.const, self.twice, self.guard = p.lower() + "Const", p.lower() + "Twice", p.lower() + "Guard"
        self.ping, self.pong = p + "Ping", p + "Pong"
        self.tri_k = self.small(1, 4)
        self.fail_at = self.small(0, 5)
        z += [
            "def %s(n as Int, acc as Long) as Long:" % self.sumdown, "    if n <= 0:", "        return acc",
            "    return %s(n - 1, acc + n * %d)" % (self.sumdown, self.k1), "",
            "def %s(n as Int) as Boolean:" % self.even, "    if n == 0:", "        return true",
            "    return %s(n - 1)" % self.odd, "",
            "def %s(n as Int) as Boolean:" % self.odd, "    if n == 0:", "        return false",
            "    return %s(n - 1)" % self.even, "",
            "def %s(n as Int) as Int:" % self.tri, "    if n <= 0:", "        return %d" % self.k2,
            "    g = lambda (k as Int) as Int: k * %d + %s(k - 1)" % (self.tri_k, self.tri), "    return g(n)", "",
            "def %s(n as Int, f as (Int, Int) -> Int, acc as Int) as Int:" % self.fold, "    if n <= 0:",
            "        return acc", "    return %s(n - 1, f, f(acc, n))" % self.fold, "",
            "def %s(n as Int, at as Int, catchAt as Int, finAt as Int, log as ArrayList<String>) as Int:" % self.dive,
            "    try:", "        if n == at:", "            throw ValueException(\"deep \" + n)",
            "        if n <= 0:", "            return 0", "        return n + %s(n - 1, at, catchAt, finAt, log)" % self.dive,
            "    catch e as ValueException:", "        log.add(\"c\" + n)", "        if n != catchAt:",
            "            throw e", "        return -1", "    finally:", "        log.add(\"f\" + n)",
            "        if n == finAt:", "            throw KeyException(\"fin \" + n)", "",
            "def %s<T extends %s>(xs as ArrayList<T>) as T:" % (self.heaviest, self.weigh), "    best = xs[0]",
            "    for x in xs:", "        if x.weight() > best.weight():", "            best = x", "    return best", "",
            "def %s<T>(xs as ArrayList<T>) as T:" % self.first_of, "    return xs[0]", "",
            "def %s<T, U>(xs as ArrayList<T>, f as (T) -> U) as ArrayList<U>:" % self.map_all,
            "    ys = ArrayList<U>()", "    for x in xs:", "        ys.add(f(x))", "    return ys", "",
            "def %s<T>(xs as ArrayList<T>, f as (T) -> Int) as Int:" % self.apply_all, "    n = 0", "    for x in xs:",
            "        n += f(x)", "    return n", "",
            "def %s(k as Int) as Int:" % self.fail, "    if k == %d:" % self.fail_at,
            "        throw %s(\"k\" + k)" % self.oops, "    return k * 10", "",
            "def %s(n as Int) as (Int) -> Int:" % self.adder, "    return lambda (x as Int) as Int: x + n", "",
            "def %s(f as (Int) -> Int, g as (Int) -> Int) as (Int) -> Int:" % self.compose,
            "    return lambda (x as Int) as Int: g(f(x))", "",
            "def %s<T>(x as T, n as Int) as String:" % self.nest, "    if n <= 0:", "        return \"\" + x",
            "    return \"[\" + %s<T>(x, n - 1) + \"]\"" % self.nest, "",
            "def %s(n as Int, fs as ArrayList<(Int) -> Int>):" % self.build, "    if n <= 0:", "        return",
            "    fs.add(lambda (q as Int) as Int: q * n + fs.size)", "    %s(n - 1, fs)" % self.build, "",
            "class %s<T extends %s>:" % (self.scale, self.weigh), "    items as ArrayList<T>",
            "    %s():" % self.scale, "        items = ArrayList<T>()",
            "    add(x as T) as %s<T>:" % self.scale, "        items.add(x)", "        return this",
            "    total() as Int:", "        n = 0", "        for x in items:", "            n += x.weight()", "        return n",
            "    heaviest() as T:", "        return %s<T>(items)" % self.heaviest, "",
            "def %s<T>(x as T) as () -> T:" % self.const, "    return lambda () as T: x", "",
            "def %s<T>(x as T, f as (T) -> T) as T:" % self.twice, "    g = lambda (y as T) as T: f(f(y))",
            "    return g(x)", "",
            "def %s<T>(x as T, f as (T) -> Int, log as ArrayList<String>) as Int:" % self.guard, "    try:",
            "        return f(x)", "    finally:", "        log.add(\"g\" + x)", "",
            "class %s:" % self.ping, "    n as Int", "    %s(n as Int):" % self.ping, "        this.n = n",
            "    ping(k as Int, o as %s) as Int:" % self.pong, "        if k <= 0:", "            return n",
            "        return o.pong(k - 1, this) + 1", "",
            "class %s:" % self.pong, "    pong(k as Int, o as %s) as Int:" % self.ping, "        if k <= 0:",
            "            return -1", "        return o.ping(k - 1, this) * 2", "",
        ]
        py += [
            "def %s(n, acc):" % self.sumdown, "    if n <= 0:", "        return acc",
            "    return %s(n - 1, w64(acc + w32(n * %d)))" % (self.sumdown, self.k1), "",
            "def %s(n):" % self.even, "    if n == 0:", "        return True", "    return %s(n - 1)" % self.odd, "",
            "def %s(n):" % self.odd, "    if n == 0:", "        return False", "    return %s(n - 1)" % self.even, "",
            "def %s(n):" % self.tri, "    if n <= 0:", "        return %d" % self.k2,
            "    g = lambda k: w32(w32(k * %d) + %s(k - 1))" % (self.tri_k, self.tri), "    return g(n)", "",
            "def %s(n, f, acc):" % self.fold, "    if n <= 0:", "        return acc",
            "    return %s(n - 1, f, f(acc, n))" % self.fold, "",
            "def %s(n, at, catchAt, finAt, log):" % self.dive, "    try:", "        if n == at:",
            "            raise ValueException(zconcat(\"deep \", n))", "        if n <= 0:", "            return 0",
            "        return w32(n + %s(n - 1, at, catchAt, finAt, log))" % self.dive, "    except ValueException as e:",
            "        zadd(log, zconcat(\"c\", n))", "        if n != catchAt:", "            raise e", "        return -1",
            "    finally:", "        zadd(log, zconcat(\"f\", n))", "        if n == finAt:",
            "            raise KeyException(zconcat(\"fin \", n))", "",
            "def %s(xs):" % self.heaviest, "    best = zidx(xs, 0)", "    for x in xs:",
            "        if x.weight() > best.weight():", "            best = x", "    return best", "",
            "def %s(xs):" % self.first_of, "    return zidx(xs, 0)", "",
            "def %s(xs, f):" % self.map_all, "    return [f(x) for x in xs]", "",
            "def %s(xs, f):" % self.apply_all, "    n = 0", "    for x in xs:", "        n = w32(n + f(x))",
            "    return n", "",
            "def %s(k):" % self.fail, "    if k == %d:" % self.fail_at,
            "        raise %s(zconcat(\"k\", k))" % self.oops, "    return w32(k * 10)", "",
            "def %s(n):" % self.adder, "    return lambda x, n=n: w32(x + n)", "",
            "def %s(f, g):" % self.compose, "    return lambda x, f=f, g=g: g(f(x))", "",
            "def %s(x, n):" % self.nest, "    if n <= 0:", "        return zstr(x)",
            "    return \"[\" + %s(x, n - 1) + \"]\"" % self.nest, "",
            "def %s(n, fs):" % self.build, "    if n <= 0:", "        return",
            "    zadd(fs, lambda q, n=n, size=len(fs): w32(w32(q * n) + size))", "    %s(n - 1, fs)" % self.build, "",
            "class %s(ZObject):" % self.scale, "    def __init__(self):", "        self.items = []",
            "    def add(self, x):", "        zadd(self.items, x)", "        return self",
            "    def total(self):", "        n = 0", "        for x in self.items:", "            n = w32(n + x.weight())",
            "        return n",
            "    def heaviest(self):", "        return %s(self.items)" % self.heaviest, "",
            "def %s(x):" % self.const, "    return lambda x=x: x", "",
            "def %s(x, f):" % self.twice, "    g = lambda y, f=f: f(f(y))", "    return g(x)", "",
            "def %s(x, f, log):" % self.guard, "    try:", "        return f(x)", "    finally:",
            "        zadd(log, zconcat(\"g\", x))", "",
            "class %s(ZObject):" % self.ping, "    def __init__(self, n):", "        self.n = n",
            "    def ping(self, k, o):", "        if k <= 0:", "            return self.n",
            "        return w32(o.pong(k - 1, self) + 1)", "",
            "class %s(ZObject):" % self.pong, "    def pong(self, k, o):", "        if k <= 0:", "            return -1",
            "        return w32(o.ping(k - 1, self) * 2)", "",
        ]
        z2, py2 = self.lambda_recursion_definitions()
        return z + z2, py + py2

    def lambda_recursion_definitions(self):
        """Recursion whose base case is a conditional inside a lambda body: a
        lambda in a local of a function, and one in a field that calls a
        method of the object, which calls the field's lambda again."""
        p = self.p
        self.fib, self.rec = p.lower() + "Fib", p + "Rec"
        self.rec_a = self.small(-3, 5)
        self.stat, self.stat_k = p + "Stat", self.small(-3, 5)
        z = ["def %s(n as Int) as Int:" % self.fib,
             "    f = lambda (x as Int) as Int: (x if x < 2 else %s(x - 1) + %s(x - 2))" % (self.fib, self.fib),
             "    return f(n)", "",
             "class %s:" % self.rec, "    fn as (Int) -> Int", "    k as Int", "    %s(k as Int):" % self.rec,
             "        this.k = k",
             "        fn = lambda (x as Int) as Int: (%d if x <= 0 else x * k + this.go(x - 1))" % self.rec_a,
             "    go(n as Int) as Int:", "        return fn(n)", "",
             "class %s:" % self.stat, "    static fn as (Int) -> Int = lambda (x as Int) as Int: x",
             "    static k as Int = %d" % self.stat_k, ""]
        py = ["def %s(n):" % self.fib,
              "    f = lambda x: (x if x < 2 else w32(%s(x - 1) + %s(x - 2)))" % (self.fib, self.fib),
              "    return f(n)", "",
              "class %s(ZObject):" % self.rec, "    def __init__(self, k):", "        self.k = k",
              "        self.fn = lambda x, k=k, this=self: (%d if x <= 0 else w32(w32(x * k) + this.go(x - 1)))" % self.rec_a,
              "    def go(self, n):", "        return self.fn(n)", "",
              "class %s(ZObject):" % self.stat, "    fn = staticmethod(lambda x: x)", "    k = %d" % self.stat_k, ""]
        return z, py

    # ---- the probes ------------------------------------------------------

    def probes(self):
        kinds = [self.countdown, self.mutual, self.through_lambda, self.fold_probe, self.dive_probe,
                 self.pair_probe, self.nested_args, self.map_of_holders, self.bounded, self.explicit_inferred,
                 self.holders_of_classes, self.loop_captures, self.changed_after, self.stepped_cell,
                 self.returning_lambdas, self.stored_lambdas, self.captured_objects, self.raising_lambda,
                 self.generic_recursion, self.built_lambdas, self.field_lambda, self.while_captures, self.deeper_nest,
                 self.bounded_class, self.held_later, self.generic_captures, self.guarded, self.ping_pong,
                 self.inner_lambdas, self.conditional_recursion, self.sorted_lambdas,
                 self.static_recursion]
        return [f() for f in self.rng.sample(kinds, self.rng.randint(5, 10))]

    def countdown(self):
        n, acc = self.small(0, 40) if self.chance(0.8) else self.small(100, 400), self.rng.choice([0, 5, -9, 5000000000, 9223372036854775000])
        b, k = self.small(-4, 9), self.small(0, 30)
        bag = self.fresh("bag")
        zacc = ("%dL" % acc) if acc >= 0 else "(%dL)" % acc
        return Probe(["print(%s(%d, %s))" % (self.sumdown, n, zacc),
                      "%s = %s(%d)" % (bag, self.bag, b), "print(%s.countdown(%d), %s)" % (bag, k, bag)],
                     ["zprint(%s(%d, %d))" % (self.sumdown, n, acc),
                      "%s = %s(%d)" % (bag, self.bag, b), "zprint(%s.countdown(%d), %s)" % (bag, k, bag)])

    def mutual(self):
        ns = [self.small(0, 60) for _ in range(self.rng.randint(1, 3))]
        z = ", ".join("%s(%d), %s(%d)" % (self.even, n, self.odd, n) for n in ns)
        return Probe(["print(%s)" % z], ["zprint(%s)" % z])

    def through_lambda(self):
        n, k, m = self.small(0, 25), self.small(-3, 6), self.small(0, 12)
        w = self.fresh("walk")
        h = self.fresh("h")
        return Probe(["print(%s(%d))" % (self.tri, n), "%s = %s(%d)" % (w, self.walk, k),
                      "%s = lambda (q as Int) as Int: %s.go(q) * 2" % (h, w),
                      "print(%s.go(%d), %s(%d))" % (w, m, h, n)],
                     ["zprint(%s(%d))" % (self.tri, n), "%s = %s(%d)" % (w, self.walk, k),
                      "%s = lambda q, %s=%s: w32(%s.go(q) * 2)" % (h, w, w, w),
                      "zprint(%s.go(%d), %s(%d))" % (w, m, h, n)])

    def fold_probe(self):
        f, base = self.fresh("f"), self.fresh("base")
        n, b, c = self.small(0, 30), self.small(-5, 5), self.small(-3, 3)
        return Probe(["%s = %d" % (base, b),
                      "%s = lambda (a as Int, i as Int) as Int: a * 2 + i + %s" % (f, base),
                      "%s = %d" % (base, c),
                      "print(%s(%d, %s, %s), %s)" % (self.fold, n, f, base, base)],
                     ["%s = %d" % (base, b),
                      "%s = lambda a, i, %s=%s: w32(w32(w32(a * 2) + i) + %s)" % (f, base, base, base),
                      "%s = %d" % (base, c),
                      "zprint(%s(%d, %s, %s), %s)" % (self.fold, n, f, base, base)])

    def dive_probe(self):
        """Raised at depth `at`, rethrown by each catch up to `catchAt`; a
        finally at `finAt` (-1: none) raises an error of its own, which
        replaces the one on its way out."""
        log, e = self.fresh("log"), self.fresh("e")
        n = self.small(0, 12)
        at = self.small(-1, n + 1)
        catch_at = self.small(-1, n + 2)
        fin_at = self.small(0, n) if self.chance(0.3) else -1
        args = "%d, %d, %d, %d" % (n, at, catch_at, fin_at)
        return Probe(["%s = ArrayList<String>()" % log, "try:",
                      "    print(%s(%s, %s))" % (self.dive, args, log),
                      "catch %s as ValueException:" % e, "    print(\"caught \" + %s.message)" % e,
                      "catch %s as KeyException:" % e, "    print(\"finally \" + %s.message)" % e,
                      "print(%s.join(\",\"))" % log],
                     ["%s = []" % log, "try:",
                      "    zprint(%s(%s, %s))" % (self.dive, args, log),
                      "except ValueException as %s:" % e, "    zprint(\"caught \" + %s.message)" % e,
                      "except KeyException as %s:" % e, "    zprint(\"finally \" + %s.message)" % e,
                      "zprint(zjoin(%s, \",\"))" % log])

    def pair_probe(self):
        a, b = self.rng.choice(list(VALUES)), self.rng.choice(list(VALUES))
        (za, pa), (zb, pb) = self.value(a), self.value(b)
        q = self.fresh("pr")
        body_z, body_p = TO_STRING[a]
        z = ["%s = %s<%s, %s>(%s, %s)" % (q, self.pair, a, b, za, zb),
             "print(%s, %s.swap(), %s.first, %s.second)" % (q, q, q, q),
             "print(%s.mapFirst<String>(lambda (q as %s) as String: %s))" % (q, a, body_z),
             "print(%s.swap().swap().mapFirst(lambda (q as %s) as String: %s).first)" % (q, a, body_z)]
        py = ["%s = %s(%s, %s)" % (q, self.pair, pa, pb),
              "zprint(%s, %s.swap(), %s.first, %s.second)" % (q, q, q, q),
              "zprint(%s.mapFirst(lambda q: %s))" % (q, body_p),
              "zprint(%s.swap().swap().mapFirst(lambda q: %s).first)" % (q, body_p)]
        zi, pi = TO_INT[a]
        if pi is not None:
            z.append("print(%s.mapFirst<Int>(lambda (q as %s) as Int: %s).first + 1)" % (q, a, zi))
            py.append("zprint(w32(%s.mapFirst(lambda q: %s).first + 1))" % (q, pi))
        (za2, pa2) = self.value(b)
        z += ["%s.second = %s" % (q, za2), "print(%s.swap())" % q]
        py += ["%s.second = %s" % (q, pa2), "zprint(%s.swap())" % q]
        return Probe(z, py)

    def nested_args(self):
        q = self.fresh("np")
        (zi, pi), words = self.value("Int"), self.rng.sample(["a", "b", "é", "", "zz"], self.rng.randint(1, 3))
        zw = ", ".join(zs(w) for w in words)
        pw = ", ".join(repr(w) for w in words)
        d = self.small(-4, 4)
        return Probe(["%s = %s<%s<Int>, ArrayList<String>>(%s<Int>(%s), [%s])" % (q, self.pair, self.hold, self.hold, zi, zw),
                      "%s.first.put(%s.first.get() + %d)" % (q, q, d), "%s.second.add(\"n\" + %s.first.seen)" % (q, q),
                      "print(%s, %s.first.get(), %s.first.seen, %s.second.size, %s.second[%s.second.size - 1])" % (q, q, q, q, q, q),
                      "print(%s.swap().first.join(\"/\"), %s.swap().second)" % (q, q)],
                     ["%s = %s(%s(%s), [%s])" % (q, self.pair, self.hold, pi, pw),
                      "%s.first.put(w32(%s.first.get() + %d))" % (q, q, d), "zadd(%s.second, zconcat(\"n\", %s.first.seen))" % (q, q),
                      "zprint(%s, %s.first.get(), %s.first.seen, len(%s.second), %s.second[len(%s.second) - 1])" % (q, q, q, q, q, q),
                      "zprint(zjoin(%s.swap().first, \"/\"), %s.swap().second)" % (q, q)])

    def map_of_holders(self):
        m = self.fresh("mh")
        (z1, p1), (z2, p2), (z3, p3) = self.value("Long"), self.value("Long"), self.value("Long")
        return Probe(["%s = HashMap<String, ArrayList<%s<Long>>>()" % (m, self.hold),
                      "%s[\"x\"] = [%s<Long>(%s)]" % (m, self.hold, z1),
                      "%s[\"x\"].add(%s<Long>(%s))" % (m, self.hold, z2),
                      "%s[\"y\"] = ArrayList<%s<Long>>()" % (m, self.hold),
                      "%s[\"x\"][0].put(%s[\"x\"][0].get() + %s)" % (m, m, z3),
                      "print(%s[\"x\"][0].get() + %s[\"x\"][1].get(), %s[\"x\"].size, %s[\"y\"].size, %s[\"x\"][0].seen)" % (m, m, m, m, m),
                      "print(%s[\"x\"][1], %s[\"x\"][0].pairWith<String>(\"s\"), %s[\"x\"][1].pairWith(2.5))" % (m, m, m)],
                     ["%s = {}" % m, "%s[\"x\"] = [%s(%s)]" % (m, self.hold, p1),
                      "zadd(%s[\"x\"], %s(%s))" % (m, self.hold, p2), "%s[\"y\"] = []" % m,
                      "%s[\"x\"][0].put(w64(%s[\"x\"][0].get() + %s))" % (m, m, p3),
                      "zprint(w64(%s[\"x\"][0].get() + %s[\"x\"][1].get()), len(%s[\"x\"]), len(%s[\"y\"]), %s[\"x\"][0].seen)" % (m, m, m, m, m),
                      "zprint(%s[\"x\"][1], %s[\"x\"][0].pairWith(\"s\"), %s[\"x\"][1].pairWith(2.5))" % (m, m, m)])

    def bags(self, n):
        out_z, out_p = [], []
        for _ in range(n):
            cls = self.rng.choice([self.bag, self.big])
            v = self.small(-5, 9)
            out_z.append("%s(%d)" % (cls, v))
            out_p.append("%s(%d)" % (cls, v))
        return ", ".join(out_z), ", ".join(out_p)

    def bounded(self):
        xs, ys = self.fresh("bs"), self.fresh("gs")
        zb, pb = self.bags(self.rng.randint(1, 4))
        v = self.small(-3, 9)
        return Probe(["%s as ArrayList<%s> = [%s]" % (xs, self.bag, zb), "%s = ArrayList<%s>()" % (ys, self.big),
                      "%s.add(%s(%d))" % (ys, self.big, v), "%s.add(%s(%d))" % (ys, self.big, v + 2),
                      "print(%s(%s), %s<%s>(%s).n, %s(%s).weight())" % (self.heaviest, xs, self.heaviest, self.bag, xs,
                                                                       self.heaviest, ys)],
                     ["%s = [%s]" % (xs, pb), "%s = []" % ys, "zadd(%s, %s(%d))" % (ys, self.big, v),
                      "zadd(%s, %s(%d))" % (ys, self.big, v + 2),
                      "zprint(%s(%s), %s(%s).n, %s(%s).weight())" % (self.heaviest, xs, self.heaviest, xs, self.heaviest, ys)])

    def explicit_inferred(self):
        t = self.rng.choice(list(VALUES))
        vals = [self.value(t) for _ in range(self.rng.randint(1, 3))]
        zl = ", ".join(v[0] for v in vals)
        pl = ", ".join(v[1] for v in vals)
        xs = self.fresh("xs")
        body_z, body_p = TO_STRING[t]
        return Probe(["%s = ArrayList<%s>()" % (xs, t)] + ["%s.add(%s)" % (xs, v[0]) for v in vals] +
                     ["print(%s<%s>(%s), %s(%s), %s([%s]))" % (self.first_of, t, xs, self.first_of, xs, self.first_of, zl),
                      "print(%s<%s, String>(%s, lambda (q as %s) as String: %s))" % (self.map_all, t, xs, t, body_z),
                      "print(%s(%s, lambda (q as %s) as String: %s).size)" % (self.map_all, xs, t, body_z)],
                     ["%s = []" % xs] + ["zadd(%s, %s)" % (xs, v[1]) for v in vals] +
                     ["zprint(%s(%s), %s(%s), %s([%s]))" % (self.first_of, xs, self.first_of, xs, self.first_of, pl),
                      "zprint(%s(%s, lambda q: %s))" % (self.map_all, xs, body_p),
                      "zprint(len(%s(%s, lambda q: %s)))" % (self.map_all, xs, body_p)])

    def holders_of_classes(self):
        h, q = self.fresh("hb"), self.fresh("pb")
        v, w, d = self.small(-5, 9), self.small(-5, 9), self.small(-3, 3)
        return Probe(["%s = %s<%s>(%s(%d))" % (h, self.hold, self.bag, self.big, v),
                      "%s = %s<%s, %s<%s>>(%s(%d), %s)" % (q, self.pair, self.bag, self.hold, self.bag, self.bag, w, h),
                      "%s.second.get().grow(%d)" % (q, d),
                      "print(%s, %s.get().weight(), %s.first.weight(), %s, %s.seen)" % (h, h, q, q, h),
                      "%s.put(%s.first)" % (h, q),
                      "print(%s.apply(lambda (b as %s) as Int: b.weight() + 1), %s.second.get() is %s)" % (h, self.bag, q, self.big)],
                     ["%s = %s(%s(%d))" % (h, self.hold, self.big, v),
                      "%s = %s(%s(%d), %s)" % (q, self.pair, self.bag, w, h),
                      "%s.second.get().grow(%d)" % (q, d),
                      "zprint(%s, %s.get().weight(), %s.first.weight(), %s, %s.seen)" % (h, h, q, q, h),
                      "%s.put(%s.first)" % (h, q),
                      "zprint(%s.apply(lambda b: w32(b.weight() + 1)), isinstance(%s.second.get(), %s))" % (h, q, self.big)])

    def loop_captures(self):
        fs, x, i, j, d = self.fresh("fs"), self.fresh("x"), self.fresh("i"), self.fresh("j"), self.fresh("d")
        vals = [self.small(-5, 9) for _ in range(self.rng.randint(1, 4))]
        a, b = self.small(-2, 2), self.small(0, 3)
        k = self.small(1, 5)
        lst = ", ".join(str(v) for v in vals)
        z = ["%s = ArrayList<(Int) -> Int>()" % fs, "for %s in [%s]:" % (i, lst), "    %s = %s * %d" % (d, i, k),
             "    %s.add(lambda (q as Int) as Int: %s + %s * q)" % (fs, i, d),
             "for %s = %d to %d:" % (j, a, a + b), "    %s.add(lambda (q as Int) as Int: %s - q)" % (fs, j),
             "for %s in %s:" % (x, fs), "    print(%s(2), %s(-1))" % (x, x)]
        py = ["%s = []" % fs, "for %s in [%s]:" % (i, lst), "    %s = w32(%s * %d)" % (d, i, k),
              "    zadd(%s, lambda q, %s=%s, %s=%s: w32(%s + w32(%s * q)))" % (fs, i, i, d, d, i, d),
              "for %s in zrange(%d, %d, 1):" % (j, a, a + b), "    zadd(%s, lambda q, %s=%s: w32(%s - q))" % (fs, j, j, j),
              "for %s in %s:" % (x, fs), "    zprint(%s(2), %s(-1))" % (x, x)]
        return Probe(z, py)

    def changed_after(self):
        v, g, s, t = self.fresh("v"), self.fresh("g"), self.fresh("s"), self.fresh("t")
        a, b = self.small(-5, 9), self.small(-5, 9)
        words = self.rng.sample(["a", "bc", "é", ""], 2)
        return Probe(["%s = %d" % (v, a), "%s = %s" % (s, zs(words[0])),
                      "%s = lambda (q as Int) as String: %s + (%s + q)" % (g, s, v),
                      "%s = %d" % (v, b), "%s = %s" % (s, zs(words[1])),
                      "%s = %s(1)" % (t, g), "%s += 1" % v, "print(%s, %s(%d), %s, %s)" % (t, g, b, v, s)],
                     ["%s = %d" % (v, a), "%s = %r" % (s, words[0]),
                      "%s = lambda q, %s=%s, %s=%s: zconcat(%s, w32(%s + q))" % (g, s, s, v, v, s, v),
                      "%s = %d" % (v, b), "%s = %r" % (s, words[1]),
                      "%s = %s(1)" % (t, g), "%s = w32(%s + 1)" % (v, v), "zprint(%s, %s(%d), %s, %s)" % (t, g, b, v, s)])

    def stepped_cell(self):
        c, h = self.fresh("c"), self.fresh("h")
        a, d = self.small(-5, 9), self.small(-5, 20)
        calls = self.rng.randint(0, 3)
        op = self.rng.choice(["++", "--"])
        delta = 1 if op == "++" else -1
        return Probe(["%s = %d" % (c, a), "%s = lambda () as Int: %s%s" % (h, op, c)] + ["%s()" % h] * calls +
                     ["%s += %d" % (c, d), "print(%s(), %s)" % (h, c)],
                     ["%s = Cell(%d)" % (c, a), "%s = lambda: %s.pre(%d, 32)" % (h, c, delta)] + ["%s()" % h] * calls +
                     ["%s.value = w32(%s.value + %d)" % (c, c, d), "zprint(%s(), %s.value)" % (h, c)])

    def returning_lambdas(self):
        mk, f, g, cm = self.fresh("mk"), self.fresh("f"), self.fresh("g"), self.fresh("cm")
        a, b, x, y = self.small(-5, 9), self.small(-5, 9), self.small(-5, 9), self.small(-5, 9)
        return Probe(["%s = %s(%d)" % (f, self.adder, a),
                      "%s = lambda (q as Int) as Int: q * %d" % (g, b),
                      "%s = %s(%s, %s)" % (cm, self.compose, f, g),
                      "print(%s(%d), %s(%d)(%d), %s(%d), %s(%s, %s(%d))(%d))" % (f, x, self.adder, b, y, cm, x, self.compose,
                                                                              g, self.adder, y, x)],
                     ["%s = %s(%d)" % (f, self.adder, a),
                      "%s = lambda q: w32(q * %d)" % (g, b),
                      "%s = %s(%s, %s)" % (cm, self.compose, f, g),
                      "zprint(%s(%d), %s(%d)(%d), %s(%d), %s(%s, %s(%d))(%d))" % (f, x, self.adder, b, y, cm, x, self.compose,
                                                                               g, self.adder, y, x)])

    def stored_lambdas(self):
        ops, fl, fo, k = self.fresh("ops"), self.fresh("fl"), self.fresh("fo"), self.fresh("k")
        a, b, c, x = self.small(-5, 9), self.small(-5, 9), self.small(1, 4), self.small(-5, 9)
        return Probe(["%s = HashMap<String, (Int) -> Int>()" % ops,
                      "%s[\"add\"] = lambda (q as Int) as Int: q + %d" % (ops, a),
                      "%s[\"mul\"] = lambda (q as Int) as Int: q * %d" % (ops, b),
                      "%s = [%s[\"add\"], lambda (q as Int) as Int: q - %d]" % (fl, ops, c),
                      "%s[\"add\"] = %s(%d)" % (ops, self.adder, c),
                      "%s = %s[\"mul\"]" % (fo, ops),
                      "print(%s(%d), %s[\"add\"](%d), %s[0](%d), %s[1](%d), %s.size)" % (fo, x, ops, x, fl, x, fl, x, ops),
                      "for %s in %s:" % (k, fl), "    print(%s(%s(%d)))" % (fo, k, x)],
                     ["%s = {}" % ops,
                      "%s[\"add\"] = lambda q: w32(q + %d)" % (ops, a),
                      "%s[\"mul\"] = lambda q: w32(q * %d)" % (ops, b),
                      "%s = [%s[\"add\"], lambda q: w32(q - %d)]" % (fl, ops, c),
                      "%s[\"add\"] = %s(%d)" % (ops, self.adder, c),
                      "%s = %s[\"mul\"]" % (fo, ops),
                      "zprint(%s(%d), %s[\"add\"](%d), %s[0](%d), %s[1](%d), len(%s))" % (fo, x, ops, x, fl, x, fl, x, ops),
                      "for %s in %s:" % (k, fl), "    zprint(%s(%s(%d)))" % (fo, k, x)])

    def captured_objects(self):
        b, gw, gn = self.fresh("b"), self.fresh("gw"), self.fresh("gn")
        cls = self.rng.choice([self.bag, self.big])
        v, d, n, x = self.small(-5, 9), self.small(-5, 9), self.small(-5, 20), self.small(-5, 9)
        return Probe(["%s = %s(%d)" % (b, cls, v),
                      "%s = lambda (q as Int) as Int: %s.weight() + q" % (gw, b),
                      "%s = lambda (q as Int) as Int: %s.n + q" % (gn, b),
                      "%s.grow(%d)" % (b, d), "print(%s(%d), %s(%d))" % (gw, x, gn, x),
                      "%s.n = %d" % (b, n), "print(%s(%d), %s(%d), %s)" % (gw, x, gn, x, b)],
                     ["%s = %s(%d)" % (b, cls, v),
                      "%s = lambda q, %s=%s: w32(%s.weight() + q)" % (gw, b, b, b),
                      "%s = lambda q, n=%s.n: w32(n + q)" % (gn, b),
                      "%s.grow(%d)" % (b, d), "zprint(%s(%d), %s(%d))" % (gw, x, gn, x),
                      "%s.n = %d" % (b, n), "zprint(%s(%d), %s(%d), %s)" % (gw, x, gn, x, b)])

    def raising_lambda(self):
        e, h = self.fresh("e"), self.fresh("h")
        vals = [self.small(0, 6) for _ in range(self.rng.randint(1, 4))]
        lst = ", ".join(str(v) for v in vals)
        v = self.small(0, 6)
        z0 = self.small(0, 4)
        return Probe(["try:",
                      "    print(%s<Int>([%s], lambda (k as Int) as Int: %s(k)))" % (self.apply_all, lst, self.fail),
                      "catch %s as %s:" % (e, self.oops), "    print(\"got \" + %s.message)" % e,
                      "%s = %s<Int>(%d)" % (h, self.hold, v),
                      "try:", "    print(%s.apply(lambda (k as Int) as Int: %s(k) + 100 // (k - %d)))" % (h, self.fail, z0),
                      "catch %s as %s:" % (e, self.oops), "    print(\"held \" + %s.message)" % e,
                      "catch %s as ZeroDivisionException:" % e, "    print(\"zero \" + %s.message)" % e,
                      "print(%s.seen)" % h],
                     ["try:",
                      "    zprint(%s([%s], lambda k: %s(k)))" % (self.apply_all, lst, self.fail),
                      "except %s as %s:" % (self.oops, e), "    zprint(\"got \" + %s.message)" % e,
                      "%s = %s(%d)" % (h, self.hold, v),
                      "try:", "    zprint(%s.apply(lambda k: w32(%s(k) + zfloordiv(100, w32(k - %d), 32))))" % (h, self.fail, z0),
                      "except %s as %s:" % (self.oops, e), "    zprint(\"held \" + %s.message)" % e,
                      "except ZeroDivisionException as %s:" % e, "    zprint(\"zero \" + %s.message)" % e,
                      "zprint(%s.seen)" % h])

    def generic_recursion(self):
        t = self.rng.choice(list(VALUES))
        (zv, pv) = self.value(t)
        n, m = self.small(0, 12), self.small(0, 5)
        return Probe(["print(%s<%s>(%s, %d), %s(%s, %d))" % (self.nest, t, zv, n, self.nest, zv, m)],
                     ["zprint(%s(%s, %d), %s(%s, %d))" % (self.nest, pv, n, self.nest, pv, m)])

    def built_lambdas(self):
        fs, f = self.fresh("fs"), self.fresh("f")
        n, x = self.small(0, 6), self.small(-3, 5)
        return Probe(["%s = ArrayList<(Int) -> Int>()" % fs, "%s(%d, %s)" % (self.build, n, fs),
                      "print(%s.size)" % fs, "for %s in %s:" % (f, fs), "    print(%s(%d))" % (f, x)],
                     ["%s = []" % fs, "%s(%d, %s)" % (self.build, n, fs),
                      "zprint(len(%s))" % fs, "for %s in %s:" % (f, fs), "    zprint(%s(%d))" % (f, x)])

    def field_lambda(self):
        w, c = self.fresh("w"), self.fresh("c")
        k, n, a, m = self.small(-3, 5), self.small(0, 8), self.small(-5, 5), self.small(0, 8)
        return Probe(["%s = %s(%d)" % (w, self.walk, k), "print(%s.go(%d), %s.fn(%d))" % (w, n, w, a),
                      "%s = %d" % (c, a), "%s.fn = lambda (x as Int) as Int: x - %s" % (w, c), "%s = 100" % c,
                      "print(%s.go(%d), %s.fn(1))" % (w, m, w)],
                     ["%s = %s(%d)" % (w, self.walk, k), "zprint(%s.go(%d), %s.fn(%d))" % (w, n, w, a),
                      "%s = %d" % (c, a), "%s.fn = lambda x, %s=%s: w32(x - %s)" % (w, c, c, c), "%s = 100" % c,
                      "zprint(%s.go(%d), %s.fn(1))" % (w, m, w)])

    def while_captures(self):
        fs, i, f, s = self.fresh("fs"), self.fresh("i"), self.fresh("f"), self.fresh("s")
        n, k = self.small(0, 4), self.small(-3, 3)
        return Probe(["%s = ArrayList<() -> String>()" % fs, "%s = 0" % i, "%s = \"\"" % s, "while %s < %d:" % (i, n),
                      "    %s = %s + %s" % (s, s, i),
                      "    %s.add(lambda () as String: %s + \"/\" + (%s * %d))" % (fs, s, i, k), "    %s += 1" % i,
                      "for %s in %s:" % (f, fs), "    print(%s())" % f, "print(%s, %s)" % (i, s)],
                     ["%s = []" % fs, "%s = 0" % i, "%s = \"\"" % s, "while %s < %d:" % (i, n),
                      "    %s = zconcat(%s, %s)" % (s, s, i),
                      "    zadd(%s, lambda %s=%s, %s=%s: zconcat(zconcat(%s, \"/\"), w32(%s * %d)))" % (fs, s, s, i, i, s, i, k),
                      "    %s = w32(%s + 1)" % (i, i),
                      "for %s in %s:" % (f, fs), "    zprint(%s())" % f, "zprint(%s, %s)" % (i, s)])

    def deeper_nest(self):
        h, q = self.fresh("hn"), self.fresh("pp")
        (zi, pi), (zl, pl) = self.value("Int"), self.value("Long")
        (zd, pd), w = self.value("Double"), self.rng.choice(["a", "é", ""])
        return Probe(["%s = %s<%s<Int, %s<String>>>(%s<Int, %s<String>>(%s, %s<String>(%s)))" %
                      (h, self.hold, self.pair, self.hold, self.pair, self.hold, zi, self.hold, zs(w)),
                      "%s.get().second.put(%s.get().second.get() + \"+\")" % (h, h),
                      "print(%s, %s.get().first, %s.seen, %s.get().swap().first.seen)" % (h, h, h, h),
                      "%s = %s<%s<Int, Long>, %s<String, Double>>(%s<Int, Long>(%s, %s), %s<String, Double>(%s, %s))" %
                      (q, self.pair, self.pair, self.pair, self.pair, zi, zl, self.pair, zs(w), zd),
                      "print(%s, %s.swap(), %s.first.swap().first, %s.second.mapFirst<Int>(lambda (s as String) as Int: s.size))" % (q, q, q, q)],
                     ["%s = %s(%s(%s, %s(%r)))" % (h, self.hold, self.pair, pi, self.hold, w),
                      "%s.get().second.put(zconcat(%s.get().second.get(), \"+\"))" % (h, h),
                      "zprint(%s, %s.get().first, %s.seen, %s.get().swap().first.seen)" % (h, h, h, h),
                      "%s = %s(%s(%s, %s), %s(%r, %s))" % (q, self.pair, self.pair, pi, pl, self.pair, w, pd),
                      "zprint(%s, %s.swap(), %s.first.swap().first, %s.second.mapFirst(lambda s: len(s)))" % (q, q, q, q)])

    def bounded_class(self):
        sc, b = self.fresh("sc"), self.fresh("b")
        zb, pb = self.bags(self.rng.randint(1, 3))
        v = self.small(-4, 9)
        return Probe(["%s = %s<%s>()" % (sc, self.scale, self.bag)] + ["%s.add(%s)" % (sc, x) for x in zb.split(", ")] +
                     ["%s = %s<%s>().add(%s(%d)).add(%s(%d))" % (b, self.scale, self.big, self.big, v, self.big, v - 1),
                      "print(%s.total(), %s.heaviest(), %s.total(), %s.heaviest().n)" % (sc, sc, b, b)],
                     ["%s = %s()" % (sc, self.scale)] + ["%s.add(%s)" % (sc, x) for x in pb.split(", ")] +
                     ["%s = %s().add(%s(%d)).add(%s(%d))" % (b, self.scale, self.big, v, self.big, v - 1),
                      "zprint(%s.total(), %s.heaviest(), %s.total(), %s.heaviest().n)" % (sc, sc, b, b)])

    def held_later(self):
        h, g, c, r, k = self.fresh("h"), self.fresh("g"), self.fresh("c"), self.fresh("r"), self.fresh("k")
        t = self.rng.choice(["Int", "String", "Double"])
        (z1, p1), (z2, p2) = self.value(t), self.value(t)
        a, calls = self.small(-5, 9), self.rng.randint(1, 3)
        return Probe(["%s = %s<%s>(%s)" % (h, self.hold, t, z1), "%s = %s.later()" % (g, h), "%s.put(%s)" % (h, z2),
                      "print(%s(), %s.get(), %s.later()())" % (g, h, h),
                      "%s = %d" % (c, a), "%s = lambda () as Int: ++%s" % (k, c),
                      "%s = lambda (q as Int) as Int: %s * 10 + q" % (r, c)] + ["%s()" % k] * calls +
                     ["print(%s(1), %s)" % (r, c)],
                     ["%s = %s(%s)" % (h, self.hold, p1), "%s = %s.later()" % (g, h), "%s.put(%s)" % (h, p2),
                      "zprint(%s(), %s.get(), %s.later()())" % (g, h, h),
                      "%s = Cell(%d)" % (c, a), "%s = lambda: %s.pre(1, 32)" % (k, c),
                      "%s = lambda q: w32(w32(%s.value * 10) + q)" % (r, c)] + ["%s()" % k] * calls +
                     ["zprint(%s(1), %s.value)" % (r, c)])

    def generic_captures(self):
        t = self.rng.choice(list(VALUES))
        (z1, p1), (z2, p2) = self.value(t), self.value(t)
        c = self.fresh("c")
        zb, pb = SAME_TYPE[t]
        explicit = "<%s>" % t if self.chance(0.5) else ""
        return Probe(["%s = %s%s(%s)" % (c, self.const, explicit, z1),
                      "print(%s(), %s(%s)(), %s%s(%s, lambda (q as %s) as %s: %s))" % (c, self.const, z2, self.twice,
                                                                                   explicit, z2, t, t, zb)],
                     ["%s = %s(%s)" % (c, self.const, p1),
                      "zprint(%s(), %s(%s)(), %s(%s, lambda q: %s))" % (c, self.const, p2, self.twice, p2, pb)])

    def guarded(self):
        log, e = self.fresh("log"), self.fresh("e")
        vals = [self.small(0, 6) for _ in range(self.rng.randint(1, 3))]
        z, py = ["%s = ArrayList<String>()" % log], ["%s = []" % log]
        for v in vals:
            z += ["try:", "    print(%s<Int>(%d, lambda (k as Int) as Int: %s(k) + 1, %s))" % (self.guard, v, self.fail, log),
                  "catch %s as %s:" % (e, self.oops), "    print(\"guard \" + %s.message)" % e]
            py += ["try:", "    zprint(%s(%d, lambda k: w32(%s(k) + 1), %s))" % (self.guard, v, self.fail, log),
                   "except %s as %s:" % (self.oops, e), "    zprint(\"guard \" + %s.message)" % e]
        z.append("print(%s)" % log)
        py.append("zprint(%s)" % log)
        return Probe(z, py)

    def ping_pong(self):
        n, k = self.small(-5, 9), self.small(0, 30)
        return Probe(["print(%s(%d).ping(%d, %s()), %s().pong(%d, %s(%d)))" % (self.ping, n, k, self.pong, self.pong, k, self.ping, n)],
                     ["zprint(%s(%d).ping(%d, %s()), %s().pong(%d, %s(%d)))" % (self.ping, n, k, self.pong, self.pong, k, self.ping, n)])

    def inner_lambdas(self):
        mk, c, g, h = self.fresh("mk"), self.fresh("c"), self.fresh("g"), self.fresh("h")
        a, x, y, z = self.small(-5, 9), self.small(-5, 9), self.small(-5, 9), self.small(-5, 9)
        w = self.rng.choice(["a", "é", ""])
        return Probe(["%s = %d" % (c, a),
                      "%s = lambda (p as Int) as (Int) -> Int: lambda (q as Int) as Int: p * q + %s" % (mk, c),
                      "%s = lambda (s as String) as (Int) -> String: lambda (q as Int) as String: s + q + %s" % (h, zs(w)),
                      "%s = %s(%d)" % (g, mk, x), "%s = 100" % c,
                      "print(%s(%d), %s(%d)(%d), %s(%s)(%d), %s)" % (g, y, mk, z, x, h, zs(w), y, c)],
                     ["%s = %d" % (c, a),
                      "%s = lambda p, %s=%s: (lambda q, p=p: w32(w32(p * q) + %s))" % (mk, c, c, c),
                      "%s = lambda s: (lambda q, s=s: zconcat(zconcat(s, q), %r))" % (h, w),
                      "%s = %s(%d)" % (g, mk, x), "%s = 100" % c,
                      "zprint(%s(%d), %s(%d)(%d), %s(%r)(%d), %s)" % (g, y, mk, z, x, h, w, y, c)])

    def conditional_recursion(self):
        r, g = self.fresh("r"), self.fresh("g")
        n, k, m = self.small(0, 16), self.small(-3, 6), self.small(0, 20)
        return Probe(["%s = %s(%d)" % (r, self.rec, k), "%s = lambda (x as Int) as Int: %s.go(x) + 1" % (g, r),
                      "print(%s(%d), %s.go(%d), %s(%d))" % (self.fib, n, r, m, g, m)],
                     ["%s = %s(%d)" % (r, self.rec, k), "%s = lambda x, %s=%s: w32(%s.go(x) + 1)" % (g, r, r, r),
                      "zprint(%s(%d), %s.go(%d), %s(%d))" % (self.fib, n, r, m, g, m)])

    def sorted_lambdas(self):
        sm, c, w, k = self.fresh("sm"), self.fresh("c"), self.fresh("w"), self.fresh("k")
        words = self.rng.sample(["b", "a", "cc", "é", "zz", ""], self.rng.randint(1, 4))
        a, step, x = self.small(-3, 5), self.small(-2, 3), self.small(-4, 6)
        zw = ", ".join(zs(v) for v in words)
        pw = ", ".join(repr(v) for v in words)
        return Probe(["%s = SortedMap<String, (Int) -> Int>()" % sm, "%s = %d" % (c, a),
                      "for %s in [%s]:" % (w, zw), "    %s[%s] = lambda (q as Int) as Int: q * %s + %s.size" % (sm, w, c, w),
                      "    %s += %d" % (c, step),
                      "for %s in %s.keys():" % (k, sm), "    print(%s, %s[%s](%d))" % (k, sm, k, x)],
                     ["%s = {}" % sm, "%s = %d" % (c, a),
                      "for %s in [%s]:" % (w, pw),
                      "    %s[%s] = lambda q, %s=%s, %s=%s: w32(w32(q * %s) + len(%s))" % (sm, w, c, c, w, w, c, w),
                      "    %s = w32(%s + %d)" % (c, c, step),
                      "for %s in sorted(%s):" % (k, sm), "    zprint(%s, %s[%s](%d))" % (k, sm, k, x)])

    def static_recursion(self):
        """Recursion through a lambda held in a static field, which a lambda body
        reads at each call, as it does the static counter it multiplies by."""
        g = self.fresh("g")
        st = self.stat
        n, m, k, x = self.small(0, 12), self.small(0, 12), self.small(-4, 9), self.small(-4, 9)
        return Probe(["%s.fn = lambda (x as Int) as Int: (0 if x <= 0 else x * %s.k + %s.fn(x - 1))" % (st, st, st),
                      "print(%s.fn(%d))" % (st, n), "%s.k = %d" % (st, k), "%s = %s.fn" % (g, st),
                      "%s.fn = lambda (x as Int) as Int: x - %d" % (st, x), "print(%s(%d), %s.fn(%d))" % (g, m, st, m)],
                     ["%s.fn = staticmethod(lambda x: (0 if x <= 0 else w32(w32(x * %s.k) + %s.fn(x - 1))))" % (st, st, st),
                      "zprint(%s.fn(%d))" % (st, n), "%s.k = %d" % (st, k), "%s = %s.fn" % (g, st),
                      "%s.fn = staticmethod(lambda x: w32(x - %d))" % (st, x), "zprint(%s(%d), %s.fn(%d))" % (g, m, st, m)])


def deep_scene(rng, prefix):
    """The scene's function (a SceneDef) for a program."""
    sc = Deep(rng, prefix)
    zdefs, pdefs = sc.definitions()
    return SceneDef("deep" + prefix.lower(), zdefs, pdefs, sc.probes())
