"""Scenes of what users type into a loop between a program's lines, for
repldiff.py.

  scene(rng, prefix) -> list of top-level units (each a list of lines)

A scene is made of groups of top-level units; each group keeps its own
order, and the groups are interleaved at random:
  - a function and, chunks later, an overload of it with other parameter
    types, both called after it;
  - lambdas over session variables: a lambda made at the top level that
    reads a variable changed in a later chunk, lambdas made in a loop and
    kept in a list, a function returning a lambda over its parameter and a
    variable;
  - exceptions inside blocks: a function raising a library error and the
    scene's own one, called in a loop whose try catches each and whose
    finally prints, a try at the top level assigning a variable in both
    branches, a while loop left through a catch;
  - queries over session variables, assigned at the top level and made in
    a function;
  - a library package imported in the middle of the session, just before
    its first use (a script imports it at its top: repldiff.py moves it
    there);
and, after them, a class whose methods read and write session variables
and a lambda over one of its objects and the scene's function.
Whatever it prints comes from the script run of the same text, so the
scene needs no model of its own.
"""


def scene(rng, prefix):
    p = prefix.lower()
    big = prefix

    def number(lo=-9, hi=30):
        return rng.randint(lo, hi)

    groups = []

    # ---- A function and its later overload.
    area = p + "Area"
    groups.append([
        ["def %s(x as Int) as Int:" % area, "    return x * x + %d" % number()],
        ["print(%s(%d))" % (area, number())],
        ["def %s(x as String) as Int:" % area, "    return x.size * %d" % number(1, 5)],
        ["print(%s(\"%s\"), %s(%d))" % (area, rng.choice(["", "ab", "x y z"]), area, number())],
    ])

    # ---- Lambdas over session variables.
    k, scale, fs, i, total, f, maker, mk = (p + s for s in ("K", "Scale", "Fs", "I", "Total", "F", "Maker", "Mk"))
    groups.append([
        ["%s = %d" % (k, number())],
        ["%s = lambda (x as Int) as Int: x * %s" % (scale, k)],
        ["print(%s(%d))" % (scale, number())],
        ["%s = %d" % (k, number())],
        ["print(%s(2), %s)" % (scale, k)],
        ["import zolv.collections"],
        ["%s = ArrayList<(Int) -> Int>()" % fs],
        ["for %s in 0 to %d:" % (i, rng.randint(1, 4)),
         "    %s.add(lambda (x as Int) as Int: x + %s * %s)" % (fs, i, k)],
        ["%s = 0" % total],
        ["for %s in %s:" % (f, fs), "    %s += %s(%d)" % (total, f, number())],
        ["print(%s, %s.size)" % (total, fs)],
        ["def %s(m as Int) as (Int) -> Int:" % maker, "    return lambda (x as Int) as Int: x * m + %s" % k],
        ["%s = %s(%d)" % (mk, maker, number())],
        ["%s += %d" % (k, number())],
        ["print(%s(2), %s(%d)(1))" % (mk, maker, number())],
    ])

    # ---- Exceptions inside blocks.
    oops, risky, j, got, w = big + "Oops", p + "Risky", p + "J", p + "Got", p + "W"
    limit = rng.randint(1, 4)
    own_at = rng.randint(0, limit)
    groups.append([
        ["class %s extends Exception:" % oops, "    %s(m as String):" % oops, "        super(\"oops: \" + m)"],
        ["def %s(n as Int) as Int:" % risky,
         "    if n > %d:" % limit, "        throw ValueException(\"too big \" + n)",
         "    if n == %d:" % own_at, "        throw %s(\"at \" + n)" % oops,
         "    return n * 2"],
        ["for %s in 0 to %d:" % (j, limit + rng.randint(1, 3)),
         "    try:", "        print(%s(%s))" % (risky, j),
         "    catch e as %s:" % oops, "        print(\"own\", e.message)",
         "    catch e as ValueException:", "        print(\"caught\", e.message)",
         "    finally:", "        print(\"fin\", %s)" % j],
        ["%s = 0" % got],
        ["try:", "    %s = %s(%d)" % (got, risky, rng.randint(0, limit + 2)),
         "catch e as Exception:", "    %s = -1" % got, "    print(\"top\", e.message)"],
        ["print(%s)" % got],
        ["%s = 0" % w],
        ["while %s < 10:" % w, "    try:", "        %s += 1" % w, "        print(%s(%s))" % (risky, w),
         "    catch e as Exception:", "        print(\"stop\", %s, e.message)" % w, "        break"],
        ["if true:", "    try:", "        %s(%d)" % (risky, limit + 5), "    catch e as ValueException:",
         "        print(\"any\", e.message)", "    finally:", "        %s += 100" % w],
        ["print(%s)" % w],
    ])

    # ---- Queries over session variables, assigned at the top level and
    # in a function.
    rows, cut, q, picked = p + "Rows", p + "Cut", p + "Q", p + "Picked"
    groups.append([
        ["import zolv.collections"],
        ["%s = [%s]" % (rows, ", ".join(str(number()) for _ in range(rng.randint(1, 6))))],
        ["%s = %d" % (cut, number())],
        ["%s = query:" % q, "    select r", "    from %s r" % rows, "    where r > %s" % cut,
         "    order by r %s" % rng.choice(["asc", "desc"])],
        ["print(%s.toList())" % q],
        ["def %s(least as Int) as ArrayList<Int>:" % picked, "    found = query:", "        select r * 2",
         "        from %s r" % rows, "        where r >= least", "    return found.toList()"],
        ["%s = %d" % (cut, number())],
        ["%s.add(%d)" % (rows, number())],
        ["print(%s(%s), %s.toList().size)" % (picked, cut, q)],
    ])

    # ---- A library package imported just before its first use.
    if rng.random() < 0.5:
        groups.append([
            ["import zolv.math"],
            ["print(Math.abs(%d), Math.max(%d, %d), Math.min(%d, %d))" % (number(), number(), number(), number(),
                                                                          number())],
        ])
    else:
        sm = p + "Sm"
        groups.append([
            ["import zolv.collections"],
            ["%s = SortedMap<String, Int>()" % sm],
            ["for %sw in [\"b\", \"a\", \"c\", \"a\"]:" % p, "    %s[%sw] = %s.size" % (sm, p, sm)],
            ["print(%s.keys(), %s[\"a\"])" % (sm, sm)],
        ])

    # The groups interleaved, each in its own order.
    units = []
    positions = [0] * len(groups)
    while any(positions[g] < len(groups[g]) for g in range(len(groups))):
        g = rng.choice([g for g in range(len(groups)) if positions[g] < len(groups[g])])
        units.append(groups[g][positions[g]])
        positions[g] += 1

    # ---- A class whose methods read and write session variables.
    counter, c, adder = big + "Counter", p + "C", p + "Adder"
    units.append(["class %s:" % counter, "    static made as Int = 0", "    n as Int",
                  "    %s(n as Int):" % counter, "        this.n = n", "        %s.made += 1" % counter,
                  "    bump() as %s:" % counter, "        n += %s" % k, "        %s += 1" % total,
                  "        return this"])
    units.append(["%s = %s(%d).bump().bump()" % (c, counter, number())])
    units.append(["print(%s.n, %s.made, %s)" % (c, counter, total)])
    units.append(["%s = lambda (x as Int) as Int: x + %s.n + %s(2)" % (adder, c, area)])
    units.append(["print(%s(1))" % adder])
    units.append(["if true:", "    %s.bump()" % c])
    units.append(["print(%s(1), %s.n, %s)" % (adder, c, total)])
    return units
