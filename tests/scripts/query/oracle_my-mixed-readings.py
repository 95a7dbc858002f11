# Oracle for my-mixed-readings.zv: Python's == takes 1, 1.0 and True alike,
# and 2**63 == 2.0**63, 0 == -0.0; a dict keeps the first key of each run
# of equal keys, in the order first met.
readings = [(1, 1, "a"), (2, 1.0, "a"), (3, 2.5, "b"), (4, 1, "b"), (5, 1.0, "a"),
            (6, 2 ** 63, "c"), (7, float(2 ** 63), "c"), (8, -0.0, "d"), (9, 0, "d"), (10, 2, "b")]


def show(v):
    return '"' + v + '"' if isinstance(v, str) else repr(v)


def listed(items):
    return "[" + ", ".join(items) + "]"


def tup(values):
    return "(" + ", ".join(show(v) for v in values) + ")"


def grouped(key):
    groups = {}
    for r in readings:
        groups.setdefault(key(r), []).append(r)
    return groups


single = grouped(lambda r: r[1])
pairs = grouped(lambda r: (r[1], r[2]))
out = ["outside", listed(show(k) for k in single), "distinct"]
out += [listed(show(k) for k in single)] * 2
out.append(listed(tup(k) for k in pairs))
out.append("group by")
out += [listed(tup((k, len(v))) for k, v in single.items())] * 2
out.append(listed(tup(k + (len(v),)) for k, v in pairs.items()))
print("\n".join(out))
