"""Class scenes: a share of the generated programs gets one, a set of
classes of its own and a function that puts them to work, called first
in the main code. The classes are an abstract base that implements an
interface, with fields of every kind (with and without initialisers), a
static counter and a static method; a subclass that implements a second
interface and a class below it, whose constructors pass arguments up with
super and whose methods override and call up through super; a class with
its own operator ==, hash, operator + and operator <; a plain class that
compares structurally; and a generic holder bounded by the base class.

The function's statements (probes) each print what they find, so the
shrinker can drop them one by one. The twin is python classes that mirror
the Zolv ones; where Zolv's rules are not python's it calls classtwin.py.
"""
from program import FuncDef, Stmt, zstring_literal

# Fields of the base class that a scene may hold: (name, Zolv type, literal
# initialisers as (Zolv, python) texts, the python value of no initialiser).
BASE_FIELDS = [
    ("big", "Long", [("5000000000", "5000000000"), ("-7", "-7")], "0"),
    ("ratio", "Double", [("1.5", "1.5"), ("-0.25", "-0.25")], "0.0"),
    ("on", "Boolean", [("true", "True"), ("false", "False")], "False"),
    ("marks", "ArrayList<Int>", [("[1, 2]", "[1, 2]"), ("[7]", "[7]")], "None"),
    ("notes", "HashMap<String, Int>", [('{"k": 3}', '{"k": 3}')], "None"),
    ("peer", None, [], "None"),  # of the base class's own type; null until set
]


class Probe(Stmt):
    """A statement of several lines in each language."""

    def __init__(self, zl, pl):
        super().__init__(lambda k: "", lambda k: "")
        self.zl = zl
        self.pl = pl

    def zlines(self, ind):
        return [ind + line for line in self.zl]

    def plines(self, ind):
        return [ind + line for line in self.pl]


class SceneDef(FuncDef):
    """The scene's function, written after its classes."""

    def __init__(self, name, zdefs, pdefs, body):
        super().__init__(name, [], None, body)
        self.zdefs = zdefs
        self.pdefs = pdefs

    def zlines(self, ind):
        return self.zdefs + [""] + super().zlines(ind)

    def plines(self, ind):
        return ["from classtwin import *"] + self.pdefs + [""] + super().plines(ind)


def zs(s):
    return zstring_literal(s)


class Scene:
    def __init__(self, rng, prefix, unwritten):
        self.unwritten = unwritten
        self.rng = rng
        self.p = prefix
        self.z = []
        self.py = []
        self.n = 0

    def fresh(self, stem):
        self.n += 1
        return "%s%s%d" % (stem, self.p.lower(), self.n)

    def chance(self, p):
        return self.rng.random() < p

    def small(self, lo=-3, hi=9):
        return self.rng.randint(lo, hi)

    # ---- the classes -----------------------------------------------------

    def definitions(self):
        p = self.p
        r = self.rng
        self.named, self.weighed = p + "Named", p + "Weighed"
        self.shape, self.rect, self.square = p + "Shape", p + "Rect", p + "Square"
        self.key, self.pt, self.box = p + "Key", p + "Pt", p + "Box"
        z = [
            "interface %s:" % self.named, "    label() as String", "",
            "interface %s:" % self.weighed, "    weight() as Int", "",
        ]
        py = []
        # The abstract base.
        self.fields = [f for f in BASE_FIELDS if self.chance(0.6)]
        self.tag = r.choice(["s", "shape", "é"])
        self.made0 = self.small(0, 5)
        z += ["abstract class %s implements %s:" % (self.shape, self.named), "    id as Int",
              "    tag as String = %s" % zs(self.tag)]
        py += ["class %s(ZObject):" % self.shape, "    made = %d" % self.made0, "    def __init__(self, id):",
               "        self.id = id", "        self.tag = %r" % self.tag]
        self.inits = {}
        for name, zt, lits, none in self.fields:
            zt = zt or self.shape
            if lits and self.chance(0.6):
                zlit, plit = r.choice(lits)
                z.append("    %s as %s = %s" % (name, zt, zlit))
                py.append("        self.%s = %s" % (name, plit))
                self.inits[name] = plit
            else:
                z.append("    %s as %s" % (name, zt))
                py.append("        self.%s = %s" % (name, none))
                self.inits[name] = none
        py += ["        %s.made = w32(%s.made + 1)" % (self.shape, self.shape)]
        z += ["    static made as Int = %d" % self.made0, "    %s(id as Int):" % self.shape, "        this.id = id",
              "        %s.made += 1" % self.shape, "    abstract area() as Int",
              "    label() as String:", "        return tag + id + \":\" + area()",
              "    toString() as String:", "        return \"%s\" + id" % "Sh",
              "    static total(xs as ArrayList<%s>) as Int:" % self.shape, "        n = 0", "        for x in xs:",
              "            n += x.area()", "        return n",
              "    operator <(o as %s) as Boolean:" % self.shape, "        return area() < o.area()",
              "    static best<T extends %s>(a as T, b as T) as T:" % self.shape, "        if a.area() >= b.area():",
              "            return a", "        return b", ""]
        py += ["    def label(self):", "        return zconcat(zconcat(zconcat(self.tag, self.id), \":\"), self.area())",
               "    def toString(self):", "        return \"Sh\" + zstr(self.id)",
               "    @staticmethod", "    def total(xs):", "        n = 0", "        for x in xs:",
               "            n = w32(n + x.area())", "        return n",
               "    @staticmethod", "    def best(a, b):", "        return a if a.area() >= b.area() else b", ""]
        # The subclass, with a second interface.
        self.ra, self.rb = self.small(1, 4), self.small()
        self.rect_label = self.chance(0.5)
        self.rect_text = self.chance(0.4)
        self.rect_tag = self.chance(0.4)
        z += ["class %s extends %s implements %s:" % (self.rect, self.shape, self.weighed), "    w as Int",
              "    %s(id as Int, w as Int):" % self.rect, "        super(id)", "        this.w = w"]
        py += ["class %s(%s):" % (self.rect, self.shape), "    def __init__(self, id, w):",
               "        super().__init__(id)", "        self.w = w"]
        if self.rect_tag:
            z.append("        tag = tag + \"r\"")
            py.append("        self.tag = self.tag + \"r\"")
        z += ["    property dbl as Int:", "        get:", "            return w * 2", "        set:",
              "            w = value // 2"]
        py += ["    @property", "    def dbl(self):", "        return w32(self.w * 2)", "    @dbl.setter",
               "    def dbl(self, value):", "        self.w = value // 2"]
        z += ["    area() as Int:", "        return w * %d + %d" % (self.ra, self.rb),
              "    weight() as Int:", "        return w + id"]
        py += ["    def area(self):", "        return w32(self.w * %d + %d)" % (self.ra, self.rb),
               "    def weight(self):", "        return w32(self.w + self.id)"]
        if self.rect_label:
            z += ["    label() as String:", "        return \"R/\" + super.label()"]
            py += ["    def label(self):", "        return \"R/\" + super().label()"]
        if self.rect_text:
            z += ["    toString() as String:", "        return \"Re(\" + super.toString() + \")\""]
            py += ["    def toString(self):", "        return \"Re(\" + super().toString() + \")\""]
        z.append("")
        py.append("")
        # The class below it.
        self.sd, self.sc = self.small(0, 3), self.small()
        self.sq_area = self.chance(0.6)
        self.sq_label = self.chance(0.5)
        self.sq_text = self.chance(0.6)
        z += ["class %s extends %s:" % (self.square, self.rect), "    %s(id as Int, w as Int):" % self.square,
              "        super(id, w + %d)" % self.sd]
        py += ["class %s(%s):" % (self.square, self.rect), "    def __init__(self, id, w):",
               "        super().__init__(id, w32(w + %d))" % self.sd]
        if self.sq_area:
            z += ["    area() as Int:", "        return super.area() + %d" % self.sc]
            py += ["    def area(self):", "        return w32(super().area() + %d)" % self.sc]
        if self.sq_label:
            z += ["    label() as String:", "        return \"S/\" + super.label()"]
            py += ["    def label(self):", "        return \"S/\" + super().label()"]
        if self.sq_text:
            z += ["    toString() as String:", "        return \"Sq<\" + super.toString() + \">\""]
            py += ["    def toString(self):", "        return \"Sq<\" + super().toString() + \">\""]
        z.append("")
        py.append("")
        # The class with its own operators.
        self.eq_both = self.chance(0.4)
        self.hmod = r.choice([1, 2, 3, 7])
        eqz = "k == o.k and s == o.s" if self.eq_both else "k == o.k"
        eqp = "self.k == o.k and self.s == o.s" if self.eq_both else "self.k == o.k"
        z += ["class %s:" % self.key, "    k as Int", "    s as String",
              "    %s(k as Int, s as String):" % self.key, "        this.k = k", "        this.s = s",
              "    operator ==(o as %s) as Boolean:" % self.key, "        return " + eqz,
              "    hash() as Long:", "        return k %% %d" % self.hmod,
              "    operator +(o as %s) as %s:" % (self.key, self.key), "        return %s(k + o.k, s + o.s)" % self.key,
              "    operator <(o as %s) as Boolean:" % self.key, "        return k < o.k",
              "    toString() as String:", "        return s + k", ""]
        py += ["class %s(ZObject):" % self.key, "    def __init__(self, k, s):", "        self.k = k", "        self.s = s",
               "    def op_eq(self, o):", "        return " + eqp,
               "    def op_add(self, o):", "        return %s(w32(self.k + o.k), self.s + o.s)" % self.key,
               "    def op_lt(self, o):", "        return self.k < o.k",
               "    def toString(self):", "        return zconcat(self.s, self.k)", ""]
        # The plain class, compared structurally.
        z += ["class %s:" % self.pt, "    a as Int", "    b as String = \"\"", "    c as %s" % self.pt, "    d as Double",
              "    %s(a as Int):" % self.pt, "        this.a = a", ""]
        py += ["class %s(ZObject):" % self.pt, "    def __init__(self, a):", "        self.a = a", "        self.b = \"\"",
               "        self.c = None", "        self.d = 0.0", ""]
        # The generic holder bounded by the base.
        self.bx = self.small(0, 5)
        z += ["class %s<T extends %s>:" % (self.box, self.shape), "    item as T",
              "    %s(item as T):" % self.box, "        this.item = item",
              "    area() as Int:", "        return item.area() + %d" % self.bx,
              "    text() as String:", "        return \"[\" + item.label() + \"]\"", ""]
        py += ["class %s(ZObject):" % self.box, "    def __init__(self, item):", "        self.item = item",
               "    def area(self):", "        return w32(self.item.area() + %d)" % self.bx,
               "    def text(self):", "        return \"[\" + self.item.label() + \"]\"", ""]
        return z, py

    # ---- the probes ------------------------------------------------------

    def new_shape(self):
        """A construction of a Rect or a Square: (Zolv, python) texts."""
        cls = self.rng.choice([self.rect, self.square])
        i, w = self.small(), self.small(0, 6)
        text = "%s(%d, %d)" % (cls, i, w)
        return text, text

    def probes(self):
        r = self.rng
        out = [self.setup()]
        kinds = [self.walk, self.through_parents, self.fields_read, self.aliases, self.statics, self.keys_map,
                 self.keys_set, self.key_operators, self.key_sort, self.list_search, self.structural, self.casts,
                 self.holder, self.texts, self.null_links, self.shapes_sorted, self.lambdas, self.map_of_lists,
                 self.best_of, self.property_steps]
        for f in r.sample(kinds, r.randint(4, 9)):
            out.append(f())
        return out

    def setup(self):
        self.shapes = self.fresh("shapes")
        n = self.rng.randint(1, 4)
        z = ["%s = ArrayList<%s>()" % (self.shapes, self.shape)]
        py = ["%s = []" % self.shapes]
        for _ in range(n):
            zt, pt = self.new_shape()
            z.append("%s.add(%s)" % (self.shapes, zt))
            py.append("zadd(%s, %s)" % (self.shapes, pt))
        # Some made in a loop.
        v = self.fresh("v")
        vals = ", ".join(str(self.small()) for _ in range(self.rng.randint(1, 3)))
        cls = self.rng.choice([self.rect, self.square])
        z += ["for %s in [%s]:" % (v, vals), "    %s.add(%s(%s, %s + 1))" % (self.shapes, cls, v, v)]
        py += ["for %s in [%s]:" % (v, vals), "    zadd(%s, %s(%s, w32(%s + 1)))" % (self.shapes, cls, v, v)]
        return Probe(z, py)

    def walk(self):
        x = self.fresh("x")
        return Probe(["for %s in %s:" % (x, self.shapes), "    print(%s, %s.label(), %s.area())" % (x, x, x),
                      "print(%s.made)" % self.shape],
                     ["for %s in %s:" % (x, self.shapes), "    zprint(%s, %s.label(), %s.area())" % (x, x, x),
                      "zprint(%s.made)" % self.shape])

    def through_parents(self):
        n, w, p = self.fresh("n"), self.fresh("w"), self.fresh("p")
        zt, pt = self.new_shape()
        i = self.small(0, 3)
        return Probe(["%s as %s = %s" % (p, self.shape, zt), "%s as %s = %s" % (n, self.named, p),
                      "%s as %s = %s" % (w, self.weighed, zt),
                      "print(%s.id, %s.area(), %s.label(), %s.label(), %s.weight())" % (p, p, p, n, w),
                      "%s.id = %d" % (p, i), "print(%s.label(), %s)" % (n, n)],
                     ["%s = %s" % (p, pt), "%s = %s" % (n, p), "%s = %s" % (w, pt),
                      "zprint(%s.id, %s.area(), %s.label(), %s.label(), %s.weight())" % (p, p, p, n, w),
                      "%s.id = %d" % (p, i), "zprint(%s.label(), %s)" % (n, n)])

    def fields_read(self):
        s = self.fresh("s")
        zt, pt = self.new_shape()
        names = ["id", "tag", "w"] + [f[0] for f in self.fields if f[0] != "notes"]
        z = ["%s = %s" % (s, zt), "print(%s)" % ", ".join("%s.%s" % (s, n) for n in names)]
        py = ["%s = %s" % (s, pt), "zprint(%s)" % ", ".join("%s.%s" % (s, n) for n in names)]
        if any(f[0] == "notes" for f in self.fields):
            z.append("print(%s.notes == null)" % s)
            py.append("zprint(%s.notes is None)" % s)
            if self.inits["notes"] != "None":
                z.append("print(%s.notes, %s.notes[\"k\"])" % (s, s))
                py.append("zprint(%s.notes, %s.notes[\"k\"])" % (s, s))
        return Probe(z, py)

    def aliases(self):
        a, b, xs, m = self.fresh("a"), self.fresh("b"), self.fresh("xs"), self.fresh("m")
        zt, pt = self.new_shape()
        w1, w2, i = self.small(), self.small(), self.small()
        z = ["%s = %s" % (a, zt), "%s = %s" % (b, a), "%s = [%s, %s]" % (xs, a, b), "%s = {\"k\": %s}" % (m, b),
             "%s.w = %d" % (b, w1), "%s[1].w += %d" % (xs, w2), "%s[\"k\"].id = %d" % (m, i),
             "%s.tag = %s.tag + \"!\"" % (xs + "[0]", m + "[\"k\"]")]
        py = ["%s = %s" % (a, pt), "%s = %s" % (b, a), "%s = [%s, %s]" % (xs, a, b), "%s = {\"k\": %s}" % (m, b),
              "%s.w = %d" % (b, w1), "%s[1].w = w32(%s[1].w + %d)" % (xs, xs, w2), "%s[\"k\"].id = %d" % (m, i),
              "%s.tag = %s.tag + \"!\"" % (xs + "[0]", m + "[\"k\"]")]
        if any(f[0] == "ratio" for f in self.fields):
            z.append("%s.ratio += 0.5" % b)
            py.append("%s.ratio = %s.ratio + 0.5" % (b, b))
            z.append("print(%s.ratio)" % a)
            py.append("zprint(%s.ratio)" % a)
        z.append("print(%s.w, %s.id, %s.tag, %s.area(), %s.label(), %s is %s)" % (a, a, a, a, a, a, b))
        py.append("zprint(%s.w, %s.id, %s.tag, %s.area(), %s.label(), %s is %s)" % (a, a, a, a, a, a, b))
        return Probe(z, py)

    def statics(self):
        zt, pt = self.new_shape()
        d = self.small()
        return Probe(["print(%s.total(%s), %s.made)" % (self.shape, self.shapes, self.shape),
                      "%s.add(%s)" % (self.shapes, zt),
                      "%s.made += %d" % (self.shape, d),
                      "print(%s.total(%s), %s.made)" % (self.shape, self.shapes, self.shape)],
                     ["zprint(%s.total(%s), %s.made)" % (self.shape, self.shapes, self.shape),
                      "zadd(%s, %s)" % (self.shapes, pt),
                      "%s.made = w32(%s.made + %d)" % (self.shape, self.shape, d),
                      "zprint(%s.total(%s), %s.made)" % (self.shape, self.shapes, self.shape)])

    def some_keys(self, n):
        words = ["a", "b", "ab", ""]
        return [(self.small(-4, 6), self.rng.choice(words)) for _ in range(n)]

    def key_text(self, k):
        return "%s(%d, %s)" % (self.key, k[0], zs(k[1])), "%s(%d, %r)" % (self.key, k[0], k[1])

    def keys_map(self):
        m, k, v = self.fresh("counts"), self.fresh("k"), self.fresh("v")
        keys = self.some_keys(self.rng.randint(2, 6))
        probe = self.some_keys(2)
        vals = ", ".join(str(x[0]) for x in keys)
        z = ["%s = HashMap<%s, Int>()" % (m, self.key), "for %s in [%s]:" % (v, vals),
             "    %s = %s(%s, \"m\")" % (k, self.key, v), "    %s[%s] = %s.get(%s, 0) + 1" % (m, k, m, k)]
        py = ["%s = ZKeyed()" % m, "for %s in [%s]:" % (v, vals), "    %s = %s(%s, \"m\")" % (k, self.key, v),
              "    %s.put(%s, w32(%s.get(%s, 0) + 1))" % (m, k, m, k)]
        reads_z = ", ".join("%s.get(%s, -1)" % (m, self.key_text(q)[0]) for q in probe)
        reads_p = ", ".join("%s.get(%s, -1)" % (m, self.key_text(q)[1]) for q in probe)
        z.append("print(%s.size, %s)" % (m, reads_z))
        py.append("zprint(%s.size(), %s)" % (m, reads_p))
        q = self.key_text(probe[0])
        z += ["print(%s in %s)" % (q[0], m), "%s.remove(%s)" % (m, q[0]), "print(%s.size)" % m]
        py += ["zprint(%s.has(%s))" % (m, q[1]), "%s.remove(%s)" % (m, q[1]), "zprint(%s.size())" % m]
        return Probe(z, py)

    def keys_set(self):
        hs = self.fresh("hs")
        keys = self.some_keys(self.rng.randint(2, 5))
        probe = self.some_keys(2)
        z = ["%s = HashSet<%s>()" % (hs, self.key)]
        py = ["%s = ZKeyed()" % hs]
        for k in keys:
            z.append("%s.add(%s)" % (hs, self.key_text(k)[0]))
            py.append("%s.put(%s)" % (hs, self.key_text(k)[1]))
        z.append("print(%s.size, %s)" % (hs, ", ".join("%s in %s" % (self.key_text(q)[0], hs) for q in probe)))
        py.append("zprint(%s.size(), %s)" % (hs, ", ".join("%s.has(%s)" % (hs, self.key_text(q)[1]) for q in probe)))
        q = self.key_text(probe[1])
        z += ["%s.remove(%s)" % (hs, q[0]), "print(%s.size)" % hs]
        py += ["%s.remove(%s)" % (hs, q[1]), "zprint(%s.size())" % hs]
        return Probe(z, py)

    def key_operators(self):
        a, b, c = self.fresh("a"), self.fresh("b"), self.fresh("c")
        ka, kb = self.some_keys(2)
        if self.chance(0.4):
            kb = (ka[0], kb[1])
        za, pa = self.key_text(ka)
        zb, pb = self.key_text(kb)
        return Probe(["%s = %s" % (a, za), "%s = %s" % (b, zb), "%s = %s + %s + %s" % (c, a, b, a),
                      "print(%s == %s, %s != %s, %s < %s, %s < %s, %s, %s.k, %s == %s)" %
                      (a, b, a, b, a, b, b, a, c, c, c, a),
                      "print(f\"{%s}/{%s}\")" % (a, c)],
                     ["%s = %s" % (a, pa), "%s = %s" % (b, pb), "%s = %s.op_add(%s).op_add(%s)" % (c, a, b, a),
                      "zprint(zeq(%s, %s), not zeq(%s, %s), %s.op_lt(%s), %s.op_lt(%s), %s, %s.k, zeq(%s, %s))" %
                      (a, b, a, b, a, b, b, a, c, c, c, a),
                      "zprint(zstr(%s) + \"/\" + zstr(%s))" % (a, c)])

    def key_sort(self):
        xs, ys, x = self.fresh("ks"), self.fresh("ys"), self.fresh("x")
        keys = self.some_keys(self.rng.randint(2, 6))
        items_z = ", ".join(self.key_text(k)[0] for k in keys)
        items_p = ", ".join(self.key_text(k)[1] for k in keys)
        return Probe(["%s = [%s]" % (xs, items_z), "%s = %s.sortNew()" % (ys, xs), "%s.sort()" % xs,
                      "print([String(%s.k) for %s in %s].join(\",\"), [String(%s.k) for %s in %s].join(\",\"))" %
                      (x, x, xs, x, x, ys), "print(%s[0])" % xs],
                     ["%s = [%s]" % (xs, items_p), "%s = sorted(%s, key=lambda q: q.k)" % (ys, xs),
                      "%s.sort(key=lambda q: q.k)" % xs,
                      "zprint(\",\".join(zstr(%s.k) for %s in %s), \",\".join(zstr(%s.k) for %s in %s))" %
                      (x, x, xs, x, x, ys), "zprint(%s[0])" % xs])

    def list_search(self):
        xs = self.fresh("kl")
        keys = self.some_keys(self.rng.randint(1, 4))
        probe = [self.rng.choice(keys), self.some_keys(1)[0], (keys[0][0], "zz")]
        z = ["%s = [%s]" % (xs, ", ".join(self.key_text(k)[0] for k in keys))]
        py = ["%s = [%s]" % (xs, ", ".join(self.key_text(k)[1] for k in keys))]
        zq = [self.key_text(q)[0] for q in probe]
        pq = [self.key_text(q)[1] for q in probe]
        z.append("print(%s in %s, %s in %s, %s.indexOf(%s), %s.count(%s))" % (zq[0], xs, zq[2], xs, xs, zq[1], xs, zq[0]))
        py.append("zprint(zl_in(%s, %s), zl_in(%s, %s), zl_index(%s, %s), zl_count(%s, %s))" %
                  (xs, pq[0], xs, pq[2], xs, pq[1], xs, pq[0]))
        z += ["print(%s.remove(%s), %s.remove(%s), %s.size)" % (xs, zq[2], xs, zq[0], xs)]
        py += ["zprint(zl_remove(%s, %s), zl_remove(%s, %s), len(%s))" % (xs, pq[2], xs, pq[0], xs)]
        return Probe(z, py)

    def structural(self):
        a, b = self.fresh("pa"), self.fresh("pb")
        va, vb = self.small(0, 2), self.small(0, 2)
        ca, cb = self.small(0, 1), self.small(0, 1)
        same = self.chance(0.5)
        z = ["%s = %s(%d)" % (a, self.pt, va), "%s = %s(%d)" % (b, self.pt, vb),
             "%s.c = %s(%d)" % (a, self.pt, ca), "%s.c = %s(%d)" % (b, self.pt, cb)]
        py = ["%s = %s(%d)" % (a, self.pt, va), "%s = %s(%d)" % (b, self.pt, vb),
              "%s.c = %s(%d)" % (a, self.pt, ca), "%s.c = %s(%d)" % (b, self.pt, cb)]
        if same:
            z.append("%s.c.b = \"x\"" % a)
            py.append("%s.c.b = \"x\"" % a)
        if self.unwritten and self.chance(0.5):
            # A field never written beside one written with its type's zero value.
            z.append("%s.d = 0.0" % b)
            py.append("%s.d = 0.0" % b)
        z += ["print({a} == {b}, {a} != {b}, {a} == {a}, {b} in [{a}], [{a}, {b}].indexOf({b}))".format(a=a, b=b),
              "%s.c = null" % b, "print(%s == %s, %s.c == null)" % (a, b, b)]
        py += ["zprint(zdeq({a}, {b}), not zdeq({a}, {b}), zdeq({a}, {a}), zl_in([{a}], {b}), zl_index([{a}, {b}], {b}))"
               .format(a=a, b=b),
               "%s.c = None" % b, "zprint(zdeq(%s, %s), %s.c is None)" % (a, b, b)]
        return Probe(z, py)

    def casts(self):
        o, q, e = self.fresh("o"), self.fresh("q"), self.fresh("e")
        zt, pt = self.new_shape()
        target = self.rng.choice([self.rect, self.square, self.key, self.pt])
        z = ["%s as Object = %s" % (o, zt),
             "print(%s is %s, %s is %s, %s is %s, %s is %s, %s is %s)" %
             (o, self.shape, o, self.rect, o, self.square, o, self.key, o, self.named),
             "try:", "    %s = %s as %s" % (q, o, target), "    print(%s)" % q,
             "catch %s as ClassCastException:" % e, "    print(\"cast: \" + %s.message)" % e]
        py = ["%s = %s" % (o, pt),
              "zprint(zis(%s, %s), zis(%s, %s), zis(%s, %s), zis(%s, %s), zis(%s, %s))" %
              (o, self.shape, o, self.rect, o, self.square, o, self.key, o, self.shape),
              "try:", "    %s = zcast(%s, %s)" % (q, o, target), "    zprint(%s)" % q,
              "except ClassCastException as %s:" % e, "    zprint(\"cast: \" + %s.message)" % e]
        return Probe(z, py)

    def holder(self):
        b = self.fresh("box")
        zt, pt = self.new_shape()
        cls = self.rect
        z2, p2 = self.new_shape()
        return Probe(["%s = %s<%s>(%s)" % (b, self.box, cls, zt), "print(%s.area(), %s.text(), %s.item.w)" % (b, b, b),
                      "%s.item = %s" % (b, z2), "print(%s.area(), %s.item)" % (b, b)],
                     ["%s = %s(%s)" % (b, self.box, pt), "zprint(%s.area(), %s.text(), %s.item.w)" % (b, b, b),
                      "%s.item = %s" % (b, p2), "zprint(%s.area(), %s.item)" % (b, b)])

    def texts(self):
        x = self.fresh("x")
        k = self.key_text(self.some_keys(1)[0])
        return Probe(["print(f\"{%s[0]}|{%s}|{%s.size}\")" % (self.shapes, k[0], self.shapes),
                      "print([String(%s) for %s in %s].join(\"; \"))" % (x, x, self.shapes),
                      "print(\"first \" + %s[0] + \" key \" + %s)" % (self.shapes, k[0])],
                     ["zprint(zstr(%s[0]) + \"|\" + zstr(%s) + \"|\" + zstr(len(%s)))" % (self.shapes, k[1], self.shapes),
                      "zprint(\"; \".join(zstr(%s) for %s in %s))" % (x, x, self.shapes),
                      "zprint(\"first \" + zstr(%s[0]) + \" key \" + zstr(%s))" % (self.shapes, k[1])])

    def null_links(self):
        s = self.fresh("s")
        zt, pt = self.new_shape()
        if not any(f[0] == "peer" for f in self.fields):
            return Probe(["print(%s.size)" % self.shapes], ["zprint(len(%s))" % self.shapes])
        return Probe(["%s = %s" % (s, zt), "print(%s.peer, %s.peer == null, \"to \" + %s.peer)" % (s, s, s),
                      "%s.peer = %s[0]" % (s, self.shapes), "print(%s.peer, %s.peer.label(), %s.peer == null)" % (s, s, s),
                      "%s.peer.peer = %s" % (s, s), "print(%s.peer.peer.area() == %s.area())" % (s, s)],
                     ["%s = %s" % (s, pt), "zprint(%s.peer, %s.peer is None, \"to null\")" % (s, s),
                      "%s.peer = %s[0]" % (s, self.shapes), "zprint(%s.peer, %s.peer.label(), False)" % (s, s),
                      "%s.peer.peer = %s" % (s, s), "zprint(True)"])

    def shapes_sorted(self):
        ys, x = self.fresh("ys"), self.fresh("x")
        return Probe(["%s = %s.sortNew()" % (ys, self.shapes),
                      "print([String(%s.area()) for %s in %s].join(\" \"))" % (x, x, ys)],
                     ["%s = sorted(%s, key=lambda q: q.area())" % (ys, self.shapes),
                      "zprint(\" \".join(zstr(%s.area()) for %s in %s))" % (x, x, ys)])


def _lambdas(self):
    f, g = self.fresh("f"), self.fresh("g")
    k = self.small(1, 4)
    last = "%s[%s.size - 1]" % (self.shapes, self.shapes)
    plast = "%s[len(%s) - 1]" % (self.shapes, self.shapes)
    zt, pt = self.new_shape()
    return Probe(["%s = lambda (x as %s) as Int: x.area() * %d + 1" % (f, self.shape, k),
                  "%s = lambda (x as %s) as String: x.label() + \"!\" + x" % (g, self.shape),
                  "print(%s(%s[0]), %s(%s), %s(%s))" % (f, self.shapes, g, last, f, zt)],
                 ["%s = lambda x: w32(w32(x.area() * %d) + 1)" % (f, k),
                  "%s = lambda x: x.label() + \"!\" + zstr(x)" % g,
                  "zprint(%s(%s[0]), %s(%s), %s(%s))" % (f, self.shapes, g, plast, f, pt)])


def _map_of_lists(self):
    m = self.fresh("ml")
    z1, p1 = self.new_shape()
    z2, p2 = self.new_shape()
    d = self.small()
    return Probe(["%s = HashMap<String, ArrayList<%s>>()" % (m, self.shape), "%s[\"a\"] = [%s]" % (m, z1),
                  "%s[\"a\"].add(%s)" % (m, z2), "%s[\"a\"][0].id += %d" % (m, d),
                  "print(%s[\"a\"][0].label(), %s[\"a\"][1], %s[\"a\"].size, %s.total(%s[\"a\"]))" %
                  (m, m, m, self.shape, m)],
                 ["%s = {}" % m, "%s[\"a\"] = [%s]" % (m, p1), "zadd(%s[\"a\"], %s)" % (m, p2),
                  "%s[\"a\"][0].id = w32(%s[\"a\"][0].id + %d)" % (m, m, d),
                  "zprint(%s[\"a\"][0].label(), %s[\"a\"][1], len(%s[\"a\"]), %s.total(%s[\"a\"]))" %
                  (m, m, m, self.shape, m)])


def _best_of(self):
    i, j, w, v = self.small(), self.small(), self.small(0, 6), self.small(0, 6)
    a = "%s(%d, %d)" % (self.rect, i, w)
    b = "%s(%d, %d)" % (self.rect, j, v)
    c = "%s(%d, %d)" % (self.square, j, v)
    return Probe(["print(%s.best(%s, %s).id, %s.best<%s>(%s, %s))" % (self.shape, a, b, self.shape, self.rect, a, c)],
                 ["zprint(%s.best(%s, %s).id, %s.best(%s, %s))" % (self.shape, a, b, self.shape, a, c)])


def _property_steps(self):
    x = self.fresh("x")
    zt, pt = self.new_shape()
    v, d = self.small(-9, 20), self.small(-5, 9)
    return Probe(["%s = %s" % (x, zt), "%s.dbl = %d" % (x, v), "print(%s.w, %s.dbl, %s.area())" % (x, x, x),
                  "%s.dbl += %d" % (x, d), "print(%s.w, %s.dbl)" % (x, x)],
                 ["%s = %s" % (x, pt), "%s.dbl = %d" % (x, v), "zprint(%s.w, %s.dbl, %s.area())" % (x, x, x),
                  "%s.dbl = w32(%s.dbl + %d)" % (x, x, d), "zprint(%s.w, %s.dbl)" % (x, x)])


Scene.lambdas = _lambdas
Scene.map_of_lists = _map_of_lists
Scene.best_of = _best_of
Scene.property_steps = _property_steps


def class_scene(rng, prefix, unwritten=False):
    """The scene's function (a SceneDef) for a program; unwritten: compare an
    object whose field was never written with one whose field holds zero."""
    sc = Scene(rng, prefix, unwritten)
    zdefs, pdefs = sc.definitions()
    return SceneDef("scene" + prefix.lower(), zdefs, pdefs, sc.probes())
