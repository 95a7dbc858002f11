# python3 oracle for map_typed_int_values.zv: the same computation, printed in the
# language's formats (maps {"k": v}, immutable lists i:[...], tuples (a, b),
# sorted maps t:{...}, synchronised maps s:{...}, booleans true/false), Int
# arithmetic wrapped to 32 bits.
import ctypes
out = []
def p(x): out.append(x)
def i32(v): return ctypes.c_int32(v).value
def fmt(v):
    if isinstance(v, bool): return "true" if v else "false"
    if isinstance(v, str): return '"' + v + '"'
    if isinstance(v, tuple): return "(" + ", ".join(fmt(e) for e in v) + ")"
    return str(v)
def fmap(d, prefix=""): return prefix + "{" + ", ".join(fmt(k) + ": " + fmt(v) for k, v in d.items()) + "}"
def flist(xs): return "i:[" + ", ".join(fmt(x) for x in xs) + "]"
bounds = [0, 1, -1, 4096, 4097, -1024, -1025, 65535, 65536, 65537, 2147483647, -2147483648]
m = {"start": 0}
for b in bounds: m["v" + str(b)] = b
for b in bounds: p(str(m["v" + str(b)]))
p(fmap(m)); p(str(len(m))); p(flist(m.values())); p(flist(list(m.items())))
p(fmt(65536 in m.values())); p(fmt(65538 in m.values())); p(fmt("v65536" in m))
literal = {"x": 70000, "y": -5}
typed = {"x": 1}; typed["x"] = 70000; typed["y"] = -5
p(fmt(literal == typed)); p(fmt(typed == literal)); typed["y"] = 6; p(fmt(literal == typed))
m["v1"] = i32(m["v1"] + 70000); p(str(m["v1"]))
m["v1"] = i32(m["v1"] + 1); p(str(m["v1"]))
m["v1"] = i32(m["v1"] * 2); p(str(m["v1"]))
m["v2147483647"] = i32(m["v2147483647"] + 1); p(str(m["v2147483647"]))
longs = {"a": 1, "b": 9223372036854775807, "c": 70000}
p(fmap(longs)); p(str(longs["b"] - longs["c"]))
objects = {"s": "text", "n": 70000}
p(fmap(objects)); p(str(objects["n"]))
p("Key not found")
s = {"b": 70000, "a": -70000}
p(fmap(dict(sorted(s.items())), "t:")); p(str(s["a"] + s["b"] + 1))
shared = {"z": 65537}; shared["z"] += 1; p(fmap(shared, "s:"))
xs = [0] + [i * 1000 - 70000 for i in range(1, 200)]
tripled = {x: i32(x * 3) for x in xs}
p(str(len(tripled))); p(str(tripled[-69000] + tripled[129000]))
p(str(i32(sum(tripled[k] for k in tripled))))
high = {x: x for x in xs if x > 65530}
p(str(len(high))); p(fmap(high))
small = {x: x * 3 for x in [1, 70000]}
p(fmt(small == {1: 3, 70000: 210000})); p(flist(small.keys())); p(flist(list(small.items())))
byInt = {0: 0}
for b in bounds:
    byInt[b] = i32(b - 7)
    byInt[i32(b + 1)] = i32(byInt[b] - 1)
p(str(len(byInt))); p(str(i32(i32(byInt[65536] + byInt[65537]) + byInt[-2147483648]))); p(fmap(byInt))
facts = {"a": "text", "n": 1}
facts["a"] = 5; p(str(facts["a"]))
facts["n"] = 70000; p(str(facts["n"] + 1))
print("\n".join(out))
