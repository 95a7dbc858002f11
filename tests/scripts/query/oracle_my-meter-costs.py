# Oracle for my-meter-costs.zv: Python's numbers keep a float a float; an
# Int wraps to 32 bits; "+" with a text joins the texts.
meters = [(1, 2.5, 2147483647, 3, "kw"), (2, 4, 1, 0, "gas"), (3, 1.25, -2147483648, 7, "kw"), (4, 10, 5, 1, "water")]


def wrap32(v):
    return (v + 2 ** 31) % 2 ** 32 - 2 ** 31


def text(v):
    return '"' + v + '"' if isinstance(v, str) else str(v)


def tup(values):
    return "(" + ", ".join(text(v) for v in values) + ")"


out = ["outside"]
for i, r, c, u, l in meters:
    out.append("%d %s %s %d %d %s" % (i, r + 1, r * 3, wrap32(c + 1), wrap32(c - 2), l + str(u)))
plain = [
    [i for i, r, c, u, l in meters if r + 1 > 3],
    [i for i, r, c, u, l in meters if wrap32(c + 1) < 0 or wrap32(c - 2) > 0],
    [i for i, r, c, u, l in meters if l + str(u) == "kw3" or l + "!" == "gas!"],
]
out.append("where")
out += [str(p) for p in plain]
out.append("where with a subquery")
out += [str(p) for p in plain]
out.append("group keys")
keys = sorted({(wrap32(c + 1), l + str(u)) for i, r, c, u, l in meters})
out.append("[" + ", ".join(tup(k + (sum(1 for i, r, c, u, l in meters if (wrap32(c + 1), l + str(u)) == k),)) for k in keys) + "]")
out.append("having")
labels = sorted({l for i, r, c, u, l in meters})
kept = [(l, sum(1 for m in meters if m[4] == l)) for l in labels
        if max(m[1] for m in meters if m[4] == l) + 1 > 3.2 and min(m[4] + "!" for m in meters if m[4] == l) != "gas!"]
out.append("[" + ", ".join(tup(k) for k in kept) + "]")
print("\n".join(out))
