# Oracle for my-remainders.zv: Python's integer % and // round down (the
# remainder takes the divisor's sign); math.fmod keeps the dividend's sign.
import math

rows = [(1, -7, -9, -7.5), (2, 7, 9, 7.5), (3, -8, 10, -0.5), (4, 5, -1, 2.0)]


def num(v):
    return repr(v) if isinstance(v, float) else str(v)


def tup(values):
    return "(" + ", ".join(num(v) for v in values) + ")"


out = ["outside"]
for i, c, w, s in rows:
    out.append("%d %d %d %d %s" % (i, c % 4, w % -4, c // 4, num(math.fmod(s, 4.0))))
hits = [i for i, c, w, s in rows if c % 4 == 1 or w % -4 == -3]
out += ["where", str(hits), "where with a subquery", str(hits)]
groups = {}
for i, c, w, s in rows:
    groups.setdefault((c % 4, w % -4, c // 4, math.fmod(s, 4.0)), []).append(i)
keys = sorted(groups, key=lambda k: (k[0], k[1]))
out += ["group keys", "[" + ", ".join(tup(k + (len(groups[k]),)) for k in keys) + "]"]
groups = {}
for i, c, w, s in rows:
    groups.setdefault(w % 3, []).append((c, w))
kept = [(k, len(v), sum(w % 5 for c, w in v)) for k, v in groups.items() if sum(c % 3 for c, w in v) >= 2]
kept.sort(key=lambda t: -t[2])
out += ["having", "[" + ", ".join(tup(t[:2]) for t in kept) + "]"]
print("\n".join(out))
