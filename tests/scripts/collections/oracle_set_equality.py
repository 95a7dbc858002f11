# The expected output of set_equality.zv; elements are (kind, value) pairs so
# that Int and Long sets stay apart, and sets as members and keys are frozen.
b = lambda v: "true" if v else "false"
xs = [65534, 65535, 65536, 65537, -65537, 0, 2147483647, -2147483648]
comp = frozenset(("Int", x) for x in xs)
adds = set()
for x in xs: adds.add(("Int", x))
objs = set(comp)
print(b(comp == adds)); print(b(adds == objs)); print(b(objs == comp))
longs = frozenset(("Long", x) for x in xs)
print(b(longs == comp))
outer = {comp, frozenset(adds), frozenset(objs), longs}
print(len(outer)); print(b(frozenset(adds) in outer))
keyed = {comp: "ints", longs: "longs"}
print(keyed[frozenset(objs)], keyed[frozenset(("Long", x) for x in xs)])
adds.discard(("Int", 0))
print(b(adds == comp)); print(b(frozenset(adds) in outer))
adds.add(("Int", 0))
print(b(adds == comp)); print(b(frozenset(adds) in outer))
