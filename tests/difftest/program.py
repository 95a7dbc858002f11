"""The tree of a generated program, written out both as Zolv source and as
its python3 twin.

Every expression knows its static type and renders itself in both
languages from the texts of its children, so the shrinker can replace a
node by a child of the same type or by a plain literal, and delete
statements, and write both programs again. Nothing here is random: the
generator (generator.py) builds these trees, the shrinker (shrink.py) cuts
them down, and `check` says whether a cut tree is still a program the
generator could have written.
"""

INT, LONG, DBL, BOOL, STR, OBJ = "Int", "Long", "Double", "Boolean", "String", "Object"
NUMERIC = (INT, LONG, DBL)
# The narrow, unsigned and Float types, in a share of the programs.
BYTE, SBYTE, SHORT, USHORT, UINT, ULONG, FLOAT = "Byte", "SByte", "Short", "UShort", "UInt", "ULong", "Float"
NARROW = (BYTE, SBYTE, SHORT, USHORT, UINT, ULONG, FLOAT)
NARROW_INTEGRAL = (BYTE, SBYTE, SHORT, USHORT, UINT, ULONG)
PRIMITIVE = (INT, LONG, DBL, BOOL, STR) + NARROW


def List(e):
    return ("List", e)


def Map(v):
    return ("Map", v)


def SortedMap(v):
    """A SortedMap<String, v>: a map (is_map) whose entries print and iterate by key."""
    return ("Map", v, "sorted")


def is_sorted_map(t):
    return is_map(t) and len(t) == 3


def Set(e):
    return ("Set", e)


def Class(name):
    return ("Class", name)


def Fn(params, ret):
    return ("Fn", tuple(params), ret)


def is_list(t):
    return isinstance(t, tuple) and t[0] == "List"


def is_map(t):
    return isinstance(t, tuple) and t[0] == "Map"


def is_set(t):
    return isinstance(t, tuple) and t[0] == "Set"


def is_class(t):
    return isinstance(t, tuple) and t[0] == "Class"


def is_fn(t):
    return isinstance(t, tuple) and t[0] == "Fn"


def Gen(name, t):
    """An instance of the program's generic class name (GenericClassDef) over t."""
    return ("Gen", name, t)


def is_gen(t):
    return isinstance(t, tuple) and t[0] == "Gen"


def Iface(name):
    """A variable or parameter typed as one of the program's interfaces (InterfaceDef)."""
    return ("Iface", name)


def is_iface(t):
    return isinstance(t, tuple) and t[0] == "Iface"


def ztype(t):
    """The Zolv spelling of a type."""
    if isinstance(t, str):
        return t
    if t[0] == "List":
        return "ArrayList<%s>" % ztype(t[1])
    if t[0] == "Map":
        return "%s<String, %s>" % ("SortedMap" if len(t) == 3 else "HashMap", ztype(t[1]))
    if t[0] == "Set":
        return "HashSet<%s>" % ztype(t[1])
    if t[0] in ("Class", "Iface"):
        return t[1]
    if t[0] == "Fn":
        return "(%s) -> %s" % (", ".join(ztype(p) for p in t[1]), ztype(t[2]))
    if t[0] == "Gen":
        return "%s<%s>" % (t[1], ztype(t[2]))
    raise ValueError(t)


def bits(t):
    return 64 if t == LONG else 32


def narrow_lit(t, value):
    """A value of a narrow type written as Zolv writes it: with a suffix (u,
    ul, f) or as a conversion of an Int literal, which the compiler checks."""
    import zolvtwin
    if t == FLOAT:
        value = zolvtwin.f32(value)
        text = repr(value)
        ztext = text + "f" if "e" in text or "." in text else text + ".0f"
        if value < 0 or text.startswith("-"):
            ztext = "Float(%s)" % repr(value)
        return literal(t, ztext, "(%s)" % text)
    if t in (UINT, ULONG) and value >= 0:
        # The suffixes in either case and order, the digits in decimal or hex.
        suffix = "u" if t == UINT else ("ul", "UL", "lu", "uL")[value % 4]
        if t == UINT and value % 3 == 1:
            suffix = "U"
        digits = "0x%X" % value if value % 5 == 2 and value < (1 << 63) else str(value)
        return literal(t, digits + suffix, str(value))
    return literal(t, "%s(%d)" % (t, value), "(%d)" % value)


# ---- expressions -------------------------------------------------------

class Expr:
    """A typed expression: zf and pf make its Zolv and python texts from the
    texts of its kids. tags say what the shrinker and the exclusions need to
    know: "var" (a variable read; name in var), "call" (a call of the
    program's own functions, methods or lambdas), "raises" (may raise),
    "lambda", "fstring"."""

    __slots__ = ("t", "zf", "pf", "kids", "tags", "var", "extra")

    def __init__(self, t, zf, pf, kids=(), tags=(), var=None, extra=None):
        self.t = t
        self.zf = zf
        self.pf = pf
        self.kids = list(kids)
        self.tags = frozenset(tags)
        self.var = var
        self.extra = extra

    def zv(self):
        return self.zf([k.zv() for k in self.kids])

    def py(self):
        return self.pf([k.py() for k in self.kids])

    def walk(self):
        yield self
        for k in self.kids:
            yield from k.walk()

    def has_tag(self, tag):
        return any(tag in e.tags for e in self.walk())

    def reads(self, var):
        return any(e.var is var for e in self.walk())

    def copy_with(self, kids):
        return Expr(self.t, self.zf, self.pf, kids, self.tags, self.var, self.extra)


class VarInfo:
    """A declared variable. celled: a lambda changes it, so the twin keeps it in
    a Cell. frozen: a for loop walks it, so its length stays."""

    def __init__(self, name, t):
        self.name = name
        self.t = t
        self.celled = False
        self.frozen = 0
        self.loop = False
        self.extra = None
        self.plain = 0  # inside a twin lambda that took the variable's value as a parameter

    def pyname(self):
        return self.name + ".value" if self.celled and not self.plain else self.name


class LambdaExpr(Expr):
    """lambda (p as T, ...) [as R]: body. The body's reads of the enclosing
    code are values taken when the lambda is made: the twin's lambda takes
    them as default arguments. A local that the lambda steps (stepped) is
    shared instead: the twin keeps it in a Cell."""

    __slots__ = ("params", "declared", "stepped")

    def __init__(self, t, params, declared, body, stepped, tags=()):
        super().__init__(t, None, None, [body], tags=set(tags) | {"lambda"} | ({"raises"} if body.has_tag("raises") else set()))
        self.params = params
        self.declared = declared
        self.stepped = stepped

    def bound(self):
        bound = set(id(p) for p in self.params)
        for e in self.kids[0].walk():
            if "comprehension" in e.tags:
                bound.add(id(e.extra))
        return bound

    def captured(self):
        bound = self.bound()
        out = []
        for e in self.kids[0].walk():
            v = e.var
            if v is not None and id(v) not in bound and v is not self.stepped and v not in out:
                out.append(v)
        return out

    def zv(self):
        head = "lambda"
        if self.params or self.declared:
            head += " (%s)" % ", ".join("%s as %s" % (p.name, ztype(p.t)) for p in self.params)
        if self.declared:
            head += " as " + ztype(self.t[2])
        return head + ": " + self.kids[0].zv()

    def py(self):
        bound = self.bound()
        chains = []
        body_tree = self.kids[0]
        if any("chain" in e.tags for e in body_tree.walk()):
            body_tree = read_chains_now(body_tree, bound, chains)
        caps = self.captured()
        names = [p.name for p in self.params] + ["%s=%s" % (c.name, c.pyname()) for c in caps]
        names += ["%s=%s" % (n, e.py()) for n, e in chains]
        for c in caps:
            c.plain += 1
        try:
            body = body_tree.py()
        finally:
            for c in caps:
                c.plain -= 1
        return "(lambda %s: %s)" % (", ".join(names), body)

    def copy_with(self, kids):
        return LambdaExpr(self.t, self.params, self.declared, kids[0], self.stepped, self.tags)


def chain_head(e):
    """The variable a member chain (v.a.b, tagged "chain", its receiver the
    first kid) starts from, or None when the chain starts from anything else."""
    while "chain" in e.tags:
        e = e.kids[0]
    return e.var if "var" in e.tags else None


def read_chains_now(e, bound, chains):
    """A lambda body reads a dotted name whose head is a variable of the
    enclosing code (v.size, v.field.size) once, when the lambda is made: a
    copy of the body with every such chain replaced by a name that the twin's
    lambda takes as a default argument (appended to chains with the chain)."""
    if "chain" in e.tags:
        head = chain_head(e)
        if head is not None and id(head) not in bound:
            name = "_chain%d" % len(chains)
            chains.append((name, e))
            return Expr(e.t, e.zf, lambda k: name)
    if not e.kids:
        return e
    return e.copy_with([read_chains_now(k, bound, chains) for k in e.kids])


def var_expr(v):
    return Expr(v.t, lambda k: v.name, lambda k: v.pyname(), tags=("var",), var=v)


def literal(t, ztext, ptext):
    return Expr(t, lambda k: ztext, lambda k: ptext, tags=("literal",))


def zstring_literal(s):
    out = []
    for c in s:
        out.append({"\\": "\\\\", '"': '\\"', "\t": "\\t", "\n": "\\n"}.get(c, c))
    return '"' + "".join(out) + '"'


def str_lit(s):
    text = zstring_literal(s)
    return literal(STR, text, text)


def int_lit(n):
    text = str(n) if n >= 0 else "(%d)" % n
    return literal(INT, text, text)


def long_lit(n):
    return literal(LONG, ("%dL" % n) if n >= 0 else "(%dL)" % n, str(n) if n >= 0 else "(%d)" % n)


def dbl_lit(x):
    x = float(x) + 0.0  # never the literal -0.0
    if x == 0:
        x = 0.0
    text = repr(x)
    if "inf" in text or "nan" in text:
        raise ValueError(text)
    return literal(DBL, text if x >= 0 else "(%s)" % text, text if x >= 0 else "(%s)" % text)


def bool_lit(b):
    return literal(BOOL, "true" if b else "false", "True" if b else "False")


def simplest(t, classes=None):
    """The plainest expression of a type that the shrinker puts in place of a
    larger one (None for class and function types)."""
    if t == INT:
        return int_lit(0)
    if t == LONG:
        return long_lit(0)
    if t == DBL:
        return dbl_lit(0.5)
    if t == BOOL:
        return bool_lit(False)
    if t == STR:
        return str_lit("a")
    if t in NARROW:
        return narrow_lit(t, 1)
    if is_list(t) and t[1] in PRIMITIVE:
        e = simplest(t[1])
        return Expr(t, lambda k: "[%s]" % k[0], lambda k: "[%s]" % k[0], [e], tags=("literal",))
    return None


# ---- statements --------------------------------------------------------

class Stmt:
    """One statement. Simple statements render one line in each language
    from the texts of their expressions (zf, pf). Compound ones (If, While,
    ForRange, ForEach, Try) are subclasses with blocks."""

    blocks = ()

    def __init__(self, zf, pf, exprs=(), declares=None, kind="simple", tags=()):
        self.zf = zf
        self.pf = pf
        self.exprs = list(exprs)
        self.declares = declares
        self.kind = kind
        self.tags = frozenset(tags)

    def zlines(self, ind):
        return [ind + self.zf([e.zv() for e in self.exprs])]

    def plines(self, ind):
        text = self.pf([e.py() for e in self.exprs])
        return [ind + line for line in text.split("\n")]

    def child_blocks(self):
        return []


def block_z(block, ind):
    lines = []
    for s in block:
        lines += s.zlines(ind)
    return lines or [ind + "pass"]


def block_p(block, ind):
    lines = []
    for s in block:
        lines += s.plines(ind)
    return lines or [ind + "pass"]


class If(Stmt):
    def __init__(self, branches, orelse):
        super().__init__(None, None, [c for c, _ in branches], kind="if")
        self.bodies = [b for _, b in branches]
        self.orelse = orelse

    def zlines(self, ind):
        lines = []
        for i, (c, b) in enumerate(zip(self.exprs, self.bodies)):
            lines.append(ind + ("if " if i == 0 else "elif ") + c.zv() + ":")
            lines += block_z(b, ind + "    ")
        if self.orelse is not None:
            lines.append(ind + "else:")
            lines += block_z(self.orelse, ind + "    ")
        return lines

    def plines(self, ind):
        lines = []
        for i, (c, b) in enumerate(zip(self.exprs, self.bodies)):
            lines.append(ind + ("if " if i == 0 else "elif ") + c.py() + ":")
            lines += block_p(b, ind + "    ")
        if self.orelse is not None:
            lines.append(ind + "else:")
            lines += block_p(self.orelse, ind + "    ")
        return lines

    def child_blocks(self):
        return self.bodies + ([self.orelse] if self.orelse is not None else [])


class While(Stmt):
    """while counter < limit: with the counter's step as the body's first
    line, so that no cut makes the loop endless."""

    def __init__(self, counter, limit, body):
        super().__init__(None, None, [], kind="while")
        self.counter = counter
        self.limit = limit
        self.body = body

    def zlines(self, ind):
        n = self.counter.name
        return ([ind + "%s = 0" % n, ind + "while %s < %d:" % (n, self.limit), ind + "    %s += 1" % n]
                + block_z(self.body, ind + "    "))

    def plines(self, ind):
        n = self.counter.pyname()
        return ([ind + "%s = 0" % self.counter.name if not self.counter.celled else ind + "%s = Cell(0)" % self.counter.name,
                 ind + "while %s < %d:" % (n, self.limit), ind + "    %s = w32(%s + 1)" % (n, n)]
                + block_p(self.body, ind + "    "))

    def child_blocks(self):
        return [self.body]


class ForRange(Stmt):
    """for i = a to b [step s]: a, b and s are constants."""

    def __init__(self, var, start, stop, step, body):
        super().__init__(None, None, [], kind="for")
        self.v = var
        self.start, self.stop, self.step = start, stop, step
        self.body = body

    def zlines(self, ind):
        head = "for %s = %d to %d" % (self.v.name, self.start, self.stop)
        if self.step != 1:
            head += " step %d" % self.step
        return [ind + head + ":"] + block_z(self.body, ind + "    ")

    def plines(self, ind):
        return ([ind + "for %s in zrange(%d, %d, %d):" % (self.v.name, self.start, self.stop, self.step)]
                + block_p(self.body, ind + "    "))

    def child_blocks(self):
        return [self.body]


class ForEach(Stmt):
    """for v in xs: over a list (a variable, or an expression)."""

    def __init__(self, var, source, body, ptransform=None):
        super().__init__(None, None, [source], kind="foreach")
        self.v = var
        self.body = body
        self.ptransform = ptransform

    def zlines(self, ind):
        return [ind + "for %s in %s:" % (self.v.name, self.exprs[0].zv())] + block_z(self.body, ind + "    ")

    def plines(self, ind):
        src = self.exprs[0].py()
        if self.ptransform:
            src = self.ptransform % src
        # The list itself, not a copy: the loop reads its size once and
        # each element afresh, so it sees the elements its body changes, and
        # an element removed meanwhile raises.
        return [ind + "for %s in zforeach(%s):" % (self.v.name, src)] + block_p(self.body, ind + "    ")

    def child_blocks(self):
        return [self.body]


class Try(Stmt):
    """try/catch/finally; catches are (class name, error variable or None, body)."""

    def __init__(self, body, catches, final, resources=()):
        super().__init__(None, None, [], kind="try")
        self.body = body
        self.catches = catches
        self.final = final
        # (variable name, label) of each resource the header opens, an
        # instance of the program's Res class, which prints as it closes.
        self.resources = list(resources)

    def zlines(self, ind):
        head = ", ".join('%s = Res("%s")' % r for r in self.resources)
        lines = [ind + ("try %s:" % head if head else "try:")] + block_z(self.body, ind + "    ")
        for cls, ev, b in self.catches:
            lines.append(ind + "catch %s as %s:" % (ev.name, cls))
            lines += block_z(b, ind + "    ")
        if self.final is not None:
            lines.append(ind + "finally:")
            lines += block_z(self.final, ind + "    ")
        return lines

    def plines(self, ind):
        if self.resources:
            return self.plines_resources(ind)
        lines = [ind + "try:"] + block_p(self.body, ind + "    ")
        for cls, ev, b in self.catches:
            lines.append(ind + "except %s as %s:" % (py_error_class(cls), ev.name))
            lines += block_p(b, ind + "    ")
        if self.final is not None:
            lines.append(ind + "finally:")
            lines += block_p(self.final, ind + "    ")
        return lines

    def plines_resources(self, ind):
        # The resources close, last opened first: where the try block ends or
        # is left by a jump, before the catch clauses, which take an error of
        # closing (the first of them; every resource is closed); after the
        # catch clause that ran an error of the block, before the finally
        # block, an error of closing then raised after the finally block;
        # and, with an error on its way out of the statement, before the
        # finally block, their errors dropped. An error of the header goes
        # to the statement's own catch clauses.
        held = "_res_" + self.resources[0][0]
        fault = "_fault_" + self.resources[0][0]
        late = "_late_" + self.resources[0][0]
        body = [ind + "            %s = zopen(%s, ZRes(%s))" % (n, held, repr(label)) for n, label in self.resources]
        body += block_p(self.body, ind + "            ")
        lines = [ind + "%s = []" % held, ind + "%s = [False]" % fault, ind + "try:", ind + "    try:",
                 ind + "        try:"]
        lines += body
        lines += [ind + "        except BaseException:", ind + "            %s[0] = True" % fault,
                  ind + "            raise", ind + "        finally:",
                  ind + "            if not %s[0]:" % fault, ind + "                zclosefirst(%s)" % held]
        if self.catches:
            lines = lines[:3] + [ind + "    try:"] + ["    " + line for line in lines[3:]]
            for cls, ev, b in self.catches:
                lines.append(ind + "        except %s as %s:" % (py_error_class(cls), ev.name))
                lines.append(ind + "            %s[0] = False" % fault)
                lines += block_p(b, ind + "            ")
        lines += [ind + "    except BaseException:", ind + "        %s[0] = True" % fault, ind + "        raise",
                  ind + "finally:", ind + "    %s = zclosequiet(%s)" % (late, held)]
        lines += block_p(self.final, ind + "    ") if self.final is not None else []
        lines += [ind + "    if %s is not None and not %s[0]:" % (late, fault), ind + "        raise %s" % late]
        return lines

    def child_blocks(self):
        return [self.body] + [b for _, _, b in self.catches] + ([self.final] if self.final is not None else [])


class NestedDef(Stmt):
    """def name(params): a function defined inside a function or method, which
    reads no local of the code around it; calls of it (Exprs whose var is
    self.declares) follow it in its block."""

    def __init__(self, func, marker):
        super().__init__(None, None, [], declares=marker, kind="def")
        self.func = func

    def zlines(self, ind):
        return self.func.zlines(ind)

    def plines(self, ind):
        return self.func.plines(ind)


RES_CLASS = ["class Res implements AutoClosable:",
             "    label as String",
             "    Res(label as String):",
             "        this.label = label",
             "        print(\"open \" + label)",
             "    close():",
             "        print(\"close \" + label)",
             "        if label.endsWith(\"!\"):",
             "            throw KeyException(\"close failed \" + label)"]


def py_error_class(name):
    return "Exception_" if name == "Exception" else name


# ---- definitions --------------------------------------------------------

class FuncDef:
    """def name(params) [as ret]: body. A method when owner is a class name."""

    def __init__(self, name, params, ret, body, owner=None):
        self.name = name
        self.params = params  # VarInfo list
        self.ret = ret  # None for no result
        self.body = body
        self.owner = owner
        self.raises = False
        self.overrides = False
        self.rank = 0

    def header_z(self):
        ps = ", ".join("%s as %s" % (p.name, ztype(p.t)) for p in self.params)
        head = ("def " if self.owner is None else "") + "%s(%s)" % (self.name, ps)
        if self.ret is not None:
            head += " as " + ztype(self.ret)
        return head + ":"

    def zlines(self, ind):
        return [ind + self.header_z()] + block_z(self.body, ind + "    ")

    def plines(self, ind):
        ps = [p.name for p in self.params]
        if self.owner is not None:
            ps = ["self"] + ps
        lines = [ind + "def %s(%s):" % (self.name, ", ".join(ps))]
        cells = ["%s = Cell(%s)" % (p.name, p.name) for p in self.params if p.celled]
        return lines + [ind + "    " + c for c in cells] + block_p(self.body, ind + "    ")


class ClassDef:
    """class Name [extends Base]: fields, one constructor, methods."""

    def __init__(self, name, base):
        self.name = name
        self.base = base  # ClassDef or None
        self.fields = []  # (name, type, default Expr or None)
        self.ctor_params = []  # VarInfo
        self.super_args = []  # Expr, over ctor params
        self.ctor_body = []  # Stmt
        self.methods = []  # FuncDef
        self.is_error = False
        self.statics = []  # (name, initial Int value)
        self.props = []  # (name, type, getter Expr over the fields, field the setter stores or None)
        self.ifaces = []  # InterfaceDef

    def all_props(self):
        return (self.base.all_props() if self.base else []) + list(self.props)

    def implements(self, iface):
        c = self
        while c:
            if iface in c.ifaces:
                return True
            c = c.base
        return False

    def all_fields(self):
        own = list(self.fields)
        return (self.base.all_fields() if self.base else []) + own

    def find_method(self, name):
        for m in self.methods:
            if m.name == name:
                return m
        return self.base.find_method(name) if self.base else None

    def all_methods(self):
        seen = {}
        chain = []
        c = self
        while c:
            chain.append(c)
            c = c.base
        for c in reversed(chain):
            for m in c.methods:
                seen[m.name] = m
        return list(seen.values())

    def is_subclass_of(self, other):
        c = self
        while c:
            if c is other:
                return True
            c = c.base
        return False

    def zlines(self, ind):
        head = "class " + self.name
        if self.base:
            head += " extends " + self.base.name
        elif self.is_error:
            head += " extends Exception"
        if self.ifaces:
            head += " implements " + ", ".join(i.name for i in self.ifaces)
        lines = [ind + head + ":"]
        i2 = ind + "    "
        for n, t, d in self.fields:
            lines.append(i2 + "%s as %s" % (n, ztype(t)) + (" = " + d.zv() if d is not None else ""))
        for n, v in self.statics:
            lines.append(i2 + "static %s as Int = %s" % (n, int_lit(v).zv()))
        for n, t, getter, target in self.props:
            lines += [i2 + "property %s as %s:" % (n, ztype(t)), i2 + "    get:", i2 + "        return " + getter.zv()]
            if target is not None:
                lines += [i2 + "    set:", i2 + "        %s = %s" % (target, prop_store(t)[0])]
        ps = ", ".join("%s as %s" % (p.name, ztype(p.t)) for p in self.ctor_params)
        lines.append(i2 + "%s(%s):" % (self.name, ps))
        body = []
        if self.base or self.is_error:
            lines.append(i2 + "    super(%s)" % ", ".join(a.zv() for a in self.super_args))
        body = block_z(self.ctor_body, i2 + "    ") if self.ctor_body else []
        if not self.ctor_body and not (self.base or self.is_error):
            body = [i2 + "    pass"]
        lines += body
        for m in self.methods:
            lines += m.zlines(i2)
        return lines

    def plines(self, ind):
        base = self.base.name if self.base else ("Exception_" if self.is_error else "ZObject")
        lines = [ind + "class %s(%s):" % (self.name, base)]
        i2 = ind + "    "
        if self.is_error:
            lines.append(i2 + "zolv_name = %r" % self.name)
        for n, v in self.statics:
            lines.append(i2 + "%s = %d" % (n, v))
        for n, t, getter, target in self.props:
            lines += [i2 + "@property", i2 + "def %s(self):" % n, i2 + "    return " + getter.py()]
            if target is not None:
                lines += [i2 + "@%s.setter" % n, i2 + "def %s(self, value):" % n,
                          i2 + "    self.%s = %s" % (target, prop_store(t)[1])]
        ps = ["self"] + [p.name for p in self.ctor_params]
        lines.append(i2 + "def __init__(%s):" % ", ".join(ps))
        i3 = i2 + "    "
        if self.base or self.is_error:
            lines.append(i3 + "super().__init__(%s)" % ", ".join(a.py() for a in self.super_args))
        for n, t, d in self.fields:
            lines.append(i3 + "self.%s = %s" % (n, d.py() if d is not None else default_py(t)))
        for p in self.ctor_params:
            if p.celled:
                lines.append(i3 + "%s = Cell(%s)" % (p.name, p.name))
        lines += block_p(self.ctor_body, i3) if self.ctor_body else []
        for m in self.methods:
            lines += m.plines(i2)
        return lines


def prop_store(t):
    """What a property's setter stores in its field, in Zolv and in python."""
    if t == INT:
        return "value * 3 + 1", "w32(value * 3 + 1)"
    if t == STR:
        return "value + \"!\"", "value + \"!\""
    return "value", "value"


class InterfaceDef:
    """interface Name: the signatures of some methods of a base class, which implements it."""

    def __init__(self, name, methods):
        self.name = name
        self.methods = methods  # FuncDef of the implementing base class

    def zlines(self, ind):
        lines = [ind + "interface %s:" % self.name]
        for m in self.methods:
            lines.append(ind + "    " + m.header_z()[:-1])
        return lines


def default_py(t):
    if t in NARROW:
        return "0.0" if t == FLOAT else "0"
    return {INT: "0", LONG: "0", DBL: "0.0", BOOL: "False", STR: "None"}.get(t, "None")


class GenericClassDef:
    """The program's generic class: a holder of one current value of its
    parameter and of every value it has held, with a method of each kind
    (a result of the parameter's type, of a list of it, of Int; a parameter
    of it). Its uses are GenericClassDef.READS and .put."""

    READS = ("get", "first", "count", "all", "item")

    def __init__(self, name):
        self.name = name

    def zlines(self, ind):
        n = self.name
        return [ind + line for line in [
            "class %s<T>:" % n,
            "    item as T",
            "    items as ArrayList<T>",
            "    %s(item as T):" % n,
            "        this.item = item",
            "        this.items = ArrayList<T>()",
            "        this.items.add(item)",
            "    get() as T:",
            "        return item",
            "    put(x as T):",
            "        item = x",
            "        items.add(x)",
            "    count() as Int:",
            "        return items.size",
            "    first() as T:",
            "        return items[0]",
            "    all() as ArrayList<T>:",
            "        return items"]]

    def plines(self, ind):
        return [ind + line for line in [
            "class %s(ZObject):" % self.name,
            "    def __init__(self, item):",
            "        self.item = item",
            "        self.items = [item]",
            "    def get(self):",
            "        return self.item",
            "    def put(self, x):",
            "        self.item = x",
            "        zadd(self.items, x)",
            "    def count(self):",
            "        return len(self.items)",
            "    def first(self):",
            "        return zidx(self.items, 0)",
            "    def all(self):",
            "        return self.items"]]


class GenericFnDef:
    """One of the program's generic functions: pick<T>(a, b, first), last<T>(xs),
    count<T>(xs, x), and better<T extends C>(a, b), which compares an Int
    field of the class its parameter is bound by."""

    def __init__(self, kind, cls=None, field=None, local="n"):
        self.kind = kind
        self.cls = cls
        self.field = field
        self.local = local  # the name of count's tally (a script variable may have it too)
        self.name = "g" + kind + (cls or "")

    def zlines(self, ind):
        n = self.name
        body = {
            "pick": ["def %s<T>(a as T, b as T, first as Boolean) as T:" % n,
                     "    if first:", "        return a", "    return b"],
            "last": ["def %s<T>(xs as ArrayList<T>) as T:" % n, "    return xs[xs.size - 1]"],
            "count": ["def %s<T>(xs as ArrayList<T>, x as T) as Int:" % n, "    %s = 0" % self.local,
                      "    for y in xs:", "        if y == x:", "            %s += 1" % self.local,
                      "    return %s" % self.local],
            "better": ["def %s<T extends %s>(a as T, b as T) as T:" % (n, self.cls),
                       "    if a.%s >= b.%s:" % (self.field, self.field), "        return a", "    return b"],
        }[self.kind]
        return [ind + line for line in body]

    def plines(self, ind):
        n = self.name
        body = {
            "pick": ["def %s(a, b, first):" % n, "    return a if first else b"],
            "last": ["def %s(xs):" % n, "    return zidx(xs, len(xs) - 1)"],
            "count": ["def %s(xs, x):" % n, "    return sum(1 for y in xs if y == x)"],
            "better": ["def %s(a, b):" % n, "    return a if a.%s >= b.%s else b" % (self.field, self.field)],
        }[self.kind]
        return [ind + line for line in body]


class Program:
    def __init__(self):
        self.generics = []
        self.generic_fns = {}  # name: GenericFnDef
        self.interfaces = []
        self.classes = []
        self.functions = []
        self.main = []
        self.imports_collections = True

    def zv(self):
        lines = ["import zolv.collections", ""] if self.imports_collections else []
        for i in self.interfaces:
            lines += i.zlines("") + [""]
        for c in self.generics + self.classes:
            lines += c.zlines("") + [""]
        for g in self.generic_fns.values():
            lines += g.zlines("") + [""]
        for f in self.functions:
            lines += f.zlines("") + [""]
        lines += block_z(self.main, "") if self.main else []
        text = "\n".join(lines) + "\n"
        if ' = Res("' in text:
            at = len("import zolv.collections\n\n") if self.imports_collections else 0
            text = text[:at] + "\n".join(RES_CLASS) + "\n\n" + text[at:]
        # Regular expressions come from their own package.
        return ("import zolv.regex\n" + text) if "RegEx(" in text else text

    def py(self):
        lines = ["from zolvtwin import *", ""]
        for c in self.generics + self.classes:
            lines += c.plines("") + [""]
        for g in self.generic_fns.values():
            lines += g.plines("") + [""]
        for f in self.functions:
            lines += f.plines("") + [""]
        lines += block_p(self.main, "") if self.main else []
        return "\n".join(lines) + "\n"

    def all_blocks(self):
        """Every statement list of the program, outermost first."""
        out = []

        def visit(block):
            out.append(block)
            for s in block:
                for b in s.child_blocks():
                    visit(b)
        visit(self.main)
        for f in self.functions:
            visit(f.body)
        for c in self.classes:
            visit(c.ctor_body)
            for m in c.methods:
                visit(m.body)
        return out

    def size(self):
        return len(self.zv().splitlines())


# ---- well-formedness -----------------------------------------------------

class Invalid(Exception):
    pass


def check(prog, fstring_ok, constant_value):
    """Raise Invalid unless prog is a program the generator could have made:
    every variable read in scope, jumps inside loops, results returned,
    calls of functions, methods and classes that exist, f-string fields
    without quotes, colons or braces, no constant zero divisor."""
    functions = set(id(f) for f in prog.functions)
    functions |= set(id(s.func) for b in prog.all_blocks() for s in b if isinstance(s, NestedDef))
    classes = {c.name: c for c in prog.classes}
    methods = set(id(m) for c in prog.classes for m in c.methods)

    def expr(e, scope):
        if e.var is not None and id(e.var) not in scope:
            raise Invalid("%s read out of its scope" % e.var.name)
        if isinstance(e, LambdaExpr):
            inner = set(scope) | set(id(p) for p in e.params)
            expr(e.kids[0], inner)
            return
        if "comprehension" in e.tags:
            expr(e.kids[0], scope)
            inner = set(scope) | {id(e.extra)}
            for k in e.kids[1:]:
                expr(k, inner)
            return
        if isinstance(e.extra, FuncDef):
            if e.extra.owner is None and id(e.extra) not in functions:
                raise Invalid("call of a removed function")
            if e.extra.owner is not None and id(e.extra) not in methods:
                raise Invalid("call of a removed method")
        if "generic" in e.tags and e.extra not in [g.name for g in prog.generics]:
            raise Invalid("use of a removed generic class")
        if "construct" in e.tags and e.extra not in classes:
            raise Invalid("construction of a removed class")
        if "fstring" in e.tags:
            for k in e.kids:
                if not fstring_ok(k.zv()):
                    raise Invalid("f-string field " + k.zv())
        if "divide" in e.tags:
            divisor = e.kids[1]
            if not divisor.has_tag("var") and not divisor.has_tag("call") and constant_value(divisor) in (None, 0):
                raise Invalid("constant zero divisor")
        for k in e.kids:
            expr(k, scope)

    def block(stmts, scope, loops, func):
        scope = set(scope)
        for s in stmts:
            stmt(s, scope, loops, func)

    def stmt(s, scope, loops, func):
        if s.kind == "jump" and not loops:
            raise Invalid("jump outside a loop")
        if s.kind in ("return", "final_return") and func is None:
            raise Invalid("return outside a function")
        if "divide" in s.tags:
            d = s.exprs[-1]
            if not d.has_tag("var") and not d.has_tag("call") and constant_value(d) in (None, 0):
                raise Invalid("constant zero divisor")
        if isinstance(s, While):
            scope.add(id(s.counter))
            block(s.body, scope, loops + 1, func)
            return
        for e in s.exprs:
            expr(e, scope)
        if isinstance(s, If):
            for b in s.bodies:
                block(b, scope, loops, func)
            if s.orelse is not None:
                block(s.orelse, scope, loops, func)
        elif isinstance(s, (ForRange, ForEach)):
            block(s.body, scope | {id(s.v)}, loops + 1, func)
        elif isinstance(s, Try):
            block(s.body, scope, loops, func)
            seen = []
            for cls, ev, b in s.catches:
                seen.append(cls)
                block(b, scope | {id(ev)}, loops, func)
            if s.final is not None:
                block(s.final, scope, loops, func)
        if s.declares is not None:
            scope.add(id(s.declares))

    def function(f):
        if f.ret is not None and (not f.body or f.body[-1].kind != "final_return"):
            raise Invalid("%s lost its final return" % f.name)
        block(f.body, set(id(p) for p in f.params), 0, f)

    for c in prog.classes:
        if c.base is not None and c.base.name not in classes:
            raise Invalid("class of a removed base")
        for m in c.methods:
            function(m)
        block(c.ctor_body, set(id(p) for p in c.ctor_params), 0, None)
    for f in prog.functions:
        function(f)
    block(prog.main, set(), 0, None)
