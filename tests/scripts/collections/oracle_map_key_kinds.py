# The expected output of map_key_kinds.zv. Keys are modelled as (kind, value)
# pairs: numbers of different kinds differ; a Double key is normalised so
# that every NaN is one key and 0.0 equals -0.0; objects key by content.
import math
b = lambda v: "true" if v else "false"
def D(x): return ("Double", "nan" if math.isnan(x) else x + 0.0)
I = lambda v: ("Int", v); L = lambda v: ("Long", v); S = lambda v: ("String", v)
Point = lambda x, y: ("Point", x, y); Plain = lambda a, s: ("Plain", a, s)
m = {}
m[I(1)] = "int 1"; m[L(1)] = "long 1"; m[D(1.0)] = "double 1"; m[S("1")] = "string 1"; m[("Boolean", True)] = "true"
m[I(65536)] = "int 65536"; m[L(65536)] = "long 65536"; m[L(2**63 - 1)] = "long max"; m[L(-2**63)] = "long min"
m[D(float("nan"))] = "nan"; m[D(float("inf") - float("inf"))] = "nan again"; m[D(0.0)] = "zero"; m[D(-0.0)] = "minus zero"
m[("Char", "a")] = "char a"; m[("Tuple", I(1), S("x"))] = "tuple"; m[Point(3, 4)] = "point"; m[Plain(1, "p")] = "plain"
print(len(m))
print("|".join(m[k] for k in [I(1), L(1), D(1.0), S("1"), ("Boolean", True)]))
print("|".join(m[k] for k in [I(65536), L(65536), L(2**63 - 1), L(-2**63)]))
print("|".join(m[k] for k in [D(float("nan")), D(0.0), D(-0.0)]))
print("|".join(m[k] for k in [("Char", "a"), ("Tuple", I(1), S("x")), Point(3, 4), Plain(1, "p")]))
print(b(Point(3, 5) in m), b(Plain(1, "q") in m), b(("Tuple", I(1), S("y")) in m), b(("Boolean", False) in m))
r1 = m.pop(L(1), None) is not None; r2 = m.pop(L(1), None) is not None
print(b(r1), b(r2), b(I(1) in m), b(L(1) in m))
r = m.pop(Point(3, 4), None) is not None
print(b(r), b(Point(3, 4) in m)); print(len(m))
s = {I(1), I(2), I(3), L(1), L(2), D(float("nan")), D(float("nan")), D(0.0), D(-0.0), None, None,
     Point(1, 1), Point(1, 1), Plain(2, "z"), Plain(2, "z"), ("Tuple", I(65536), I(65537)), ("Tuple", I(65536), I(65537))}
print(len(s))
print(b(None in s), b(D(float("nan")) in s), b(D(-0.0) in s), b(Point(1, 1) in s), b(("Tuple", I(65536), I(65537)) in s))
r = None in s; s.discard(None)
print(b(r), b(None in s), len(s))
print("[" + ", ".join(str(k) for k in sorted([65537, -1, 65535, 0, 65536, -65536, 2147483647, -2147483648])) + "]")
