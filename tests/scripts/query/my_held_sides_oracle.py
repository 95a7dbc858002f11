# Oracle for my-held-sides.zv: the same rows and joins in Python.
shelves = [(i, "s" + str(i)) for i in range(10)]
items = [(i, shelves[i * 3 % 10]) for i in range(100)]

def show(rows):
    return "[" + ", ".join('(%d, "%s")' % r for r in rows) + "]"

for run in range(2):
    print("placed " + show((i, s[1]) for i, s in items if i > 93))
    print("fromHeld " + show((i, s[1]) for i, s in items if i < 4))
    print("linked " + show((i, s[1]) for i, s in items if i % 40 == 7))
    print("heldLinked " + show((i, s[1]) for i, s in items if i % 45 == 8))
    groups = {}
    for i, s in items:
        if i >= 50:
            groups.setdefault(s[1], []).append(i)
    print("tallies [" + ", ".join('("%s", %d, %d)' % (k, len(v), sum(v)) for k, v in sorted(groups.items())[:3]) + "]")
    print("lists 100 10 " + "".join(s[1] for s in shelves) + " 99")
