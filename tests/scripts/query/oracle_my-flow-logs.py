# Oracle for my-flow-logs.zv: distinct rows and groups in the order of their
# first rows, two values the same key when equal or both NaN.
import math

stations = [(1, "weir"), (2, "mill")]
log = [(1, 1, math.nan), (2, 1, 0.5), (3, 1, math.nan), (4, 2, math.nan), (5, 2, 0.5), (6, 1, 0.5)]


def same(a, b):
    return all(x == y or (isinstance(x, float) and math.isnan(x) and math.isnan(y)) for x, y in zip(a, b))


def groups(keys):
    out = []
    for k in keys:
        for g in out:
            if same(g[0], k):
                g[1] += 1
                break
        else:
            out.append([k, 1])
    return out


def num(v):
    return "nan" if math.isnan(v) else repr(v)


def cell(v):
    return '"%s"' % v if isinstance(v, str) else num(v) if isinstance(v, float) else str(v)


def tuples(rows):
    return "[" + ", ".join("(" + ", ".join(cell(v) for v in r) + ")" for r in rows) + "]"


name = dict(stations)
plain = [(f[1], f[2]) for f in log]
joined = [(s[1], f[2]) for s in stations for f in log if f[1] == s[0]]
print("distinct: " + tuples(k for k, _ in groups(plain)))
print("grouped: " + tuples(k + (n,) for k, n in groups(plain)))
print("grouped beside an exists: " + tuples(k + (n,) for k, n in groups(plain)))
print("grouped over a join: " + tuples(k + (n,) for k, n in groups(joined)))
print("distinct over a join: " + tuples(k for k, _ in groups(joined)))
stuck = [s[1] for s in stations
         if any(n > 1 for _, n in groups([(f[1], f[2]) for f in log if f[1] == s[0] and math.isnan(f[2])]))]
print("stations with a stuck meter twice: [" + ", ".join('"%s"' % s for s in stuck) + "]")
print("grouped by a computed key: " + tuples(k + (n,) for k, n in groups(plain)))
print("grouped over a join by a computed key: " + tuples(k + (n,) for k, n in groups(joined)))
