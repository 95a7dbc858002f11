def rng(a, b, s=1):
    out = []
    i = a
    while (i <= b) if s > 0 else (i >= b):
        out.append(i); i += s
    return out
def fl(a, b, s):
    out = []; x = a
    while x <= b:
        out.append(x); x += s
    return out
def pd(x):
    # Zolv prints a Double with 15 significant digits, always with a point.
    r = "%.15g" % x
    return r if ("." in r or "e" in r) else r + ".0"
o = []
o += [str(i) for i in rng(1, 3)]
o += [str(i) for i in rng(10, 1, -3)]
for a, b, s in [(0, 10, 4), (10, 0, -4), (5, 5, 7), (1, 0, 1)]:
    o.append("".join(str(i) + " " for i in rng(a, b, s)))
o += [pd(x) for x in fl(0.0, 1.0, 0.1)]
o += [pd(x) for x in fl(1.0, 2.5, 0.5)]
o += [str(i) for i in rng(9223372036854775800, 9223372036854775807, 2)]
o += [str(i) for i in rng(9223372036854775805, 9223372036854775807)]
o += [str(i) for i in rng(-9223372036854775805, -9223372036854775808, -1)]
o += [str(i) for i in rng(-9223372036854775800, -9223372036854775808, -3)]
o += [str(i) for i in rng(10, 0, -3)]
o += [str(i) for i in rng(2, 0, -1)]
t = 0
for i in range(1, 101):
    if i % 2 == 0: continue
    if i > 9: break
    t += i
o.append(str(t))
print("\n".join(o))
