# The expected output of map_shared_views.zv; values are (kind, number) pairs
# so that Int, Long and Double stay apart as they do there.
def show(v):
    if v is None: return "null:null"
    k, x = v
    return k + ":" + (repr(x) if k == "Double" else str(x))
def describe(m):
    return "".join(k + "=" + show(m[k]) + " " for k in sorted(m))
def same(a, b):
    if a is None or b is None: return a is b
    num = ("Int", "Long", "Double")
    if a[0] in num and b[0] in num: return a[1] == b[1]
    return a == b
def equal(x, y): return "true" if len(x) == len(y) and all(k in y and same(x[k], y[k]) for k in x) else "false"
def contains(m, v): return "true" if any(same(x, v) for x in m.values()) else "false"
def kind(v): return "null" if v is None else v[0]
I = lambda v: ("Int", v)
m = {"a": I(65535), "b": I(65536), "c": I(65537), "d": I(-65537), "e": I(0)}
print(describe(m))
print(m["c"][1] + 1)
print("true")
m.update({"long": ("Long", 65536), "double": ("Double", 65536.5), "text": ("String", "65536"), "none": None, "b": ("Long", 4294967296)})
print(len(m)); print(describe(m))
print(m["a"][1] + m["c"][1] + m["d"][1] + m["e"][1])
print(m["b"][1]); print(kind(m["none"]))
for v in [("Long", 65536), None, I(65537)]:
    print(contains(m, v))
counts = {}
for v in m.values(): counts[kind(v)] = counts.get(kind(v), 0) + 1
print("t:{" + ", ".join('"%s": %d' % (k, counts[k]) for k in sorted(counts)) + "}")
print("t:{" + ", ".join('"%s": "%s"' % (k, kind(m[k])) for k in sorted(m)) + "}")
copy = dict(m)
print(equal(copy, m)); print(describe(copy))
for k in ["long", "double", "text", "none"]: del m[k]
m["b"] = I(65536 + 1)
m["a"] = I(m["a"][1] + 1)
print(describe(m))
fresh = {"a": I(65536), "b": I(65537), "c": I(65537), "d": I(-65537), "e": I(0)}
print(equal(fresh, m))
for other in [("Long", 65536), ("Double", 65536.0), ("String", "65536")]:
    print(equal({"one": I(65536)}, {"one": other}))
