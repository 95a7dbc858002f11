"""Scenes of generics over a session's own declarations, for repldiff.py.

  scene(rng, prefix) -> program text

A scene is a piece of a script made of top-level units in a random order
that keeps each name declared before it is used:
  - a class hierarchy (an interface, a base class, a subclass) and generic
    functions bounded by its classes (`T extends Base`), called at the top
    level, in blocks, in loops and in functions, with and without type
    arguments;
  - a generic class whose methods name other instances of itself
    (`Pair<B, A>` in `Pair<A, B>`), with a method taking its own instance;
  - module variables next to generic functions that assign them: a function
    declared above a variable's first definition keeps a local of that name,
    one declared below it writes the variable (`=` and `+=`).
Whatever it prints comes from the script run of the same text, so the
scene needs no model of its own.
"""


def scene(rng, prefix):
    p = prefix
    units = []  # lists of lines; each a top-level unit

    # ---- The class hierarchy and the bounded functions.
    base, sub, weighed = p + "Base", p + "Sub", p + "Weighed"
    units.append(["interface %s:" % weighed, "    weight() as Int"])
    units.append(["class %s implements %s:" % (base, weighed),
                  "    n as Int",
                  "    %s(n as Int):" % base,
                  "        this.n = n",
                  "    weight() as Int:",
                  "        return n"])
    units.append(["class %s extends %s:" % (sub, base),
                  "    %s(n as Int):" % sub,
                  "        super(n * %d)" % rng.randint(1, 3)])
    better, heaviest = p.lower() + "Better", p.lower() + "Heaviest"
    units.append(["def %s<T extends %s>(a as T, b as T) as T:" % (better, base),
                  "    if a.weight() %s b.weight():" % rng.choice([">", ">="]),
                  "        return a",
                  "    return b"])
    units.append(["def %s<T extends %s>(xs as ArrayList<T>) as T:" % (heaviest, rng.choice([weighed, base])),
                  "    best = xs[0]",
                  "    for x in xs:",
                  "        if x.weight() > best.weight():",
                  "            best = x",
                  "    return best"])

    def number():
        return rng.randint(-20, 40)

    def bounded_call():
        kind = rng.choice([sub, base])
        if rng.random() < 0.5:
            targs = "<%s>" % kind if rng.random() < 0.4 else ""
            return "%s%s(%s(%d), %s(%d)).n" % (better, targs, kind, number(), kind, number())
        targs = "<%s>" % kind if rng.random() < 0.5 else ""
        return "%s%s(%s).n" % (heaviest, targs, lists[kind])

    lists = {sub: p.lower() + "Subs", base: p.lower() + "Bases"}
    held = p.lower() + "Held"
    uses = [["%s as ArrayList<%s> = [%s]" % (lists[kind], kind,
                                             ", ".join("%s(%d)" % (rng.choice([sub, kind]), number())
                                                       for _ in range(rng.randint(1, 4))))]
            for kind in (sub, base)]
    uses.append(["%s = %s(%d)" % (held, sub, number())])
    uses.append(["if true:",
                 "    %s = %s(%s, %s(%d))" % (held, better, held, sub, number()),
                 "    print(%s.n)" % held])
    uses.append(["for %si in 0 to %d:" % (p.lower(), rng.randint(1, 3)),
                 "    print(%s + %si)" % (bounded_call(), p.lower())])
    report = p.lower() + "Report"
    uses.append(["def %s() as Int:" % report,
                 "    local = %s(%s(%d), %s(%d))" % (better, sub, number(), sub, number()),
                 "    return local.n + %s" % bounded_call()])
    uses.append(["print(%s())" % report])
    uses.append(["print(%s)" % bounded_call()])
    uses.append(["for %sk in 0 to %d:" % (p.lower(), rng.randint(1, 4)),
                 "    %s = %s(%s, %s(%s.n + %sk))" % (held, better, held, sub, held, p.lower()),
                 "print(%s.n)" % held])

    # ---- A generic class naming its own other instances.
    pair = p + "Pair"
    units.append(["class %s<A, B>:" % pair,
                  "    first as A",
                  "    second as B",
                  "    %s(a as A, b as B):" % pair,
                  "        this.first = a",
                  "        this.second = b",
                  "    swap() as %s<B, A>:" % pair,
                  "        return %s<B, A>(second, first)" % pair,
                  "    same(other as %s<A, B>) as Boolean:" % pair,
                  "        return first == other.first and second == other.second",
                  "    show() as String:",
                  "        return str(first) + \"/\" + str(second)"])
    values = {"Int": lambda: str(number()), "String": lambda: '"%s"' % rng.choice(["a", "bc", "", "x y"]),
              "Boolean": lambda: rng.choice(["true", "false"]), "Long": lambda: "%dL" % number()}
    pv = p.lower() + "P"
    a, b = rng.choice(list(values)), rng.choice(list(values))
    uses.append(["%s = %s<%s, %s>(%s, %s)" % (pv, pair, a, b, values[a](), values[b]())])
    uses.append(["print(%s.swap().show())" % pv])
    uses.append(["print(%s.swap().swap().same(%s))" % (pv, pv)])
    uses.append(["if true:",
                 "    print(%s<%s, %s>(%s, %s).swap().first)" % (pair, b, a, values[b](), values[a]())])

    # ---- Module variables and the generic functions that assign them, in a
    # random order: which function sees which variable depends on it.
    variables = [p.lower() + "Count", p.lower() + "Last"]
    order = [("var", name) for name in variables]
    order += [("fun", "%sTouch%d" % (p.lower(), k)) for k in range(rng.randint(2, 3))]
    rng.shuffle(order)
    seen = set()
    calls = []
    for kind, name in order:
        if kind == "var":
            seen.add(name)
            units.append(["%s = %d" % (name, number())])
            if rng.random() < 0.5:
                units.append(["print(%s)" % name])
            continue
        target = rng.choice(variables)
        # A compound assignment needs the variable above it.
        op = rng.choice(["+=", "-=", "="]) if target in seen else "="
        units.append(["def %s<T>(x as T) as T:" % name,
                      "    %s %s %d" % (target, op, rng.randint(1, 9)),
                      "    return x"])
        for _ in range(rng.randint(1, 2)):
            call = "print(%s(%s))" % (name, rng.choice(["%d" % number(), '"s"', "2.5", "true"]))
            calls.append(call)
            units.append(["if true:", "    " + call] if rng.random() < 0.3 else [call])
    for name in variables:
        units.append(["print(%s)" % name])
    for call in calls[-2:]:
        units.append([call])
    for name in variables:
        units.append(["print(%s)" % name])

    # The uses after the declarations they name, in an order of their own.
    out = ["import zolv.collections"]
    for unit in units:
        out.extend(unit)
    for unit in uses:
        out.extend(unit)
    return "\n".join(out) + "\n"
