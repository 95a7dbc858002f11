# The expected output of set_kinds.zv; elements are (kind, value) pairs so
# that equal numbers of different kinds stay different members.
b = lambda v: "true" if v else "false"
def kinds(s):
    c = {}
    for k, v in s: c[k] = c.get(k, 0) + 1
    return "t:{" + ", ".join('"%s": %d' % (k, c[k]) for k in sorted(c)) + "}"
ints = {("Int", x * 16384) for x in range(8)}
longs = {("Long", x * 16384) for x in range(8)}
doubles = {("Double", x * 0.5) for x in range(8)}
flags = {("Boolean", x % 2 == 0) for x in range(8)}
for s in (ints, longs, doubles, flags): print(kinds(s))
print(b(("Int", 65536) in ints), b(("Long", 65536) in longs), b(("Int", 65536) in longs), b(("Long", 65536) in ints))
print("[" + ", ".join(str(v) for k, v in sorted(ints, key=lambda e: e[1])) + "]")
print("[" + ", ".join(str(v) for k, v in sorted(longs, key=lambda e: e[1])) + "]")
print(len(flags))
all = ints | longs | doubles | {("Short", 16384)}
print(len(all)); print(kinds(all))
byElement = {e: e[0] for e in all}
print(len(byElement))
print(byElement[("Int", 65536)], byElement[("Long", 65536)], byElement[("Double", 0.5)], byElement[("Short", 16384)])
shared = set(range(10))
print("true")
for base in (65000, 65500, 66000, 66500):
    for i in range(1000):
        shared.add(base + i); shared.add(-(base + i))
print(len(shared))
print(sum(1 for v in range(65000, 67500) if v not in shared or -v not in shared))
print(sum(shared))
syncMap = {x: x * 2 for x in range(65530, 65540)}
print("true"); print(syncMap[65536] + syncMap[65539])
