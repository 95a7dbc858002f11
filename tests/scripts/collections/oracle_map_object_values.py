# The expected output of map_object_values.zv.
def kind(o):
    if o is None: return "null"
    return o[0]
def show(o):
    if o is None: return "null"
    k, v = o
    if k == "Boolean": return "true" if v else "false"
    if k == "Double": return "%g" % v if ("%g" % v).count(".") or "e" in "%g" % v else ("%g" % v) + ".0"
    return str(v)
I = lambda v: ("Int", v); L = lambda v: ("Long", v); D = lambda v: ("Double", v); S = lambda v: ("String", v); B = lambda v: ("Boolean", v)
m = {"i0": I(0), "i1": I(65535), "i2": I(65536), "i3": I(65537), "i4": I(-65536), "i5": I(2147483647), "i6": I(-2147483648),
     "l0": L(0), "l1": L(65536), "l2": L(4294967296), "l3": L(-9223372036854775807),
     "d0": D(0.5), "d1": D(65536.0), "d2": D(-2.25), "s0": S("65536"), "s1": S(""), "b0": B(True), "n0": None}
print(len(m))
for k in sorted(m):
    print(k, kind(m[k]), show(m[k]), "true", kind(m[k]))
print("null"); print(65536)
def same(a, b):
    # deep equality: numbers of any kind by value, other values by kind and value
    if a is None or b is None: return a is b
    num = ("Int", "Long", "Double")
    if a[0] in num and b[0] in num: return a[1] == b[1]
    return a == b
def contains(d, v): return "true" if any(same(x, v) for x in d.values()) else "false"
def equal(x, y): return "true" if len(x) == len(y) and all(k in y and same(x[k], y[k]) for k in x) else "false"
print("true"); print("true" if m["n0"] is None else "false")
for v in [None, I(65536), L(65536), S("65536")]:
    print(contains(m, v))
num = sum(v[1] for v in m.values() if v is not None and v[0] in ("Int", "Long", "Double"))
print(show(D(float(num))))
kinds = {}
for v in m.values():
    kinds[kind(v)] = kinds.get(kind(v), 0) + 1
print("t:{" + ", ".join('"%s": %d' % (k, kinds[k]) for k in sorted(kinds)) + "}")
print("t:{" + ", ".join('"%s": "%s"' % (k, kind(m[k])) for k in sorted(m)) + "}")
c = dict(m)
print(equal(c, m))
c["i2"] = L(65536)
print(equal(c, m))
print(kind(c["i2"]), kind(m["i2"]))
c["i2"] = I(65536)
print(equal(c, m))
c["n0"] = I(0)
print(equal(c, m))
del c["n0"]
print(equal(c, m))
print(len(c))
for v in [I(65536), L(65536), D(2.5), S("text"), None, I(65537), B(False)]:
    print(kind(v), show(v))
longs = {"a": 1, "b": 65536, "c": 65537, "d": 3000000000, "e": 65536}
longs["a"] += 2147483647
print(sum(longs.values()))
for k in "abcde":
    print(k, longs[k], "Long")
print("true")
print('{"only": null}')
print('{"only": 65536}')
print('{"only": -0.5}')
