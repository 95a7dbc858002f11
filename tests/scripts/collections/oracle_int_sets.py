# The expected output of int_sets.zv.
def rl(xs):
    return "[" + ", ".join(str(x) for x in xs) + "]"
b = lambda v: "true" if v else "false"
edges = {0, 1, -1, 65535, 65536, 65537, -65536, -65537, 2147483647, -2147483648}
print(len(edges)); print(rl(sorted(edges)))
for p in [0, 1, 2, -1, 65534, 65535, 65536, 65537, 65538, -65536, -65537, -65538, 2147483647, -2147483648, 2147483646]:
    print(p, b(p in edges))
evens = {x for x in range(65530, 65545) if x % 2 == 0}
threes = {x for x in range(65530, 65545) if x % 3 == 0}
print(rl(sorted(evens))); print(rl(sorted(threes)))
print(rl(sorted(evens & threes))); print(rl(sorted(evens | threes))); print(rl(sorted(evens - threes)))
print(len(evens | threes), len(evens | threes))
pairs = {a * 1000 + c for a in [64, 65, 66] for c in [534, 535, 536, 537] if (a * 1000 + c) % 2 == 1}
print(rl(sorted(pairs)))
rows = [{a * 1000 + c for c in [534, 535, 536, 537]} for a in [64, 65, 66]]
print(rl([len(r) for r in rows]))
print("[" + ", ".join(b(65536 in r) for r in rows) + "]")
print(rl([sum(r) for r in rows]))
squares = {i * i for i in range(250, 260)}
print(rl(sorted(squares))); print(b(65536 in squares)); print(b(65537 in squares))
s = set(range(65500, 65601))
s = {i for i in s if i % 3 == 0}
print(len(s)); print(b(65535 in s)); print(b(65536 in s)); print(b(65537 in s))
r = 65538 in s; s.discard(65538); print(b(r)); print(b(65538 in s))
print(len(s))
s |= set(range(65530, 65541))
print(len(s)); print(sum(s)); print(sum(s))
# Int and Long are separate kinds here: members are (kind, value) pairs.
mixed = {("Int", v) for v in [1, 65536, 65537, 0]} | {("Long", v) for v in [1, 65536, 65537, 0]}
mixed |= {("Int", 65536), ("Long", 65536)}
print(len(mixed))
print(b(("Int", 65536) in mixed), b(("Long", 65536) in mixed), b(("Long", 65538) in mixed))
print(sum(1 for k, v in mixed if k == "Int"), sum(1 for k, v in mixed if k == "Long"))
a = {x % 1000 for x in range(0, 5000, 7)}
c = set(a)
print(b(a == c)); c.discard(0); print(b(a == c))
print(len(a)); print(rl(sorted(a)[0:5]))
print("{65536}"); print("{-65537}")
