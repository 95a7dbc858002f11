# Expected output of my-stable-sorts.zv: Python's sorted() is stable; NaNs go
# last in their order; Doubles print with one decimal at least, NaN as "nan".
import math
nan = float("nan")
def key(d): return (1, 0.0) if math.isnan(d) else (0, d)
def f(d): return "nan" if math.isnan(d) else repr(float(d))
L = lambda xs: "[" + ", ".join(f(x) for x in xs) + "]"
ds = [3.5, nan, -0.0, 1.0, 0.0, -2.0, nan, -0.0, 0.0]
s = sorted(ds, key=key)
print(L(s)); print(L(s)); print(L(ds)); print(L(s)); print(L(s))
lg = [0.0 if i % 2 == 0 else -0.0 for i in range(40)] + [-1.0]
print(L(sorted(lg)))
print(L(sorted([0.0, -0.0, -1.5, -0.0])))
os = [0.0 if i % 3 == 0 else -0.0 for i in range(40)] + [-1]
print("[" + ", ".join(str(x) if isinstance(x, int) else f(x) for x in sorted(os)) + "]")
js = [(i % 3, "j%d" % i) for i in range(40)]
sj = sorted(js, key=lambda j: j[0])
print(" ".join(n for _, n in sj)); print(" ".join(n for _, n in sj))
ks = [((i * 7) % 4, "k%d" % i) for i in range(20)]
print(" ".join(n for _, n in sorted(ks, key=lambda j: j[0])))
