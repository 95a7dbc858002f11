# Oracle for my-squares.zv: Python's integers are exact; a Double power is
# a float.
tiles = [(1, 3, 3037000499, 1.5), (2, -3, 2097153, 0.5), (3, 4, -3, -2.0)]


def tup(values):
    return "(" + ", ".join({True: "true", False: "false"}.get(v, v) if isinstance(v, bool) else repr(v) for v in values) + ")"


out = ["outside"]
for i, s, n, c in tiles:
    out.append("%d %d %d %r" % (s ** 2, n ** 2, s ** 3, c ** 2))
out += ["select", "[" + ", ".join(tup((s ** 2, n ** 2, s ** 3, c ** 2)) for i, s, n, c in tiles) + "]"]
groups = {}
for i, s, n, c in tiles:
    groups.setdefault((s ** 2, n ** 2), []).append(i)
out += ["group keys", "[" + ", ".join(tup(k + (len(v),)) for k, v in sorted(groups.items(), key=lambda kv: kv[0][1])) + "]"]
out += ["sums", "[" + tup((sum(s ** 2 for i, s, n, c in tiles), sum(s ** 3 for i, s, n, c in tiles),
                           max(n ** 2 for i, s, n, c in tiles), sum(c ** 2 for i, s, n, c in tiles))) + "]"]
groups = {}
for i, s, n, c in tiles:
    groups.setdefault(s ** 2, []).append(n ** 2)
out += ["having", "[" + ", ".join(tup((k, len(v))) for k, v in groups.items() if max(v) == 9223372030926249001) + "]"]
out += ["where with a subquery", str([i for i, s, n, c in tiles if n ** 2 == 9223372030926249001])]
print("\n".join(out))
