# The expected output of slices.zv.
import math
def fd(d):
    if d != d: return "nan"
    if d in (float('inf'), float('-inf')): return "inf" if d > 0 else "-inf"
    s = "%g" % d
    if not any(c in s for c in ".eE"): s += ".0"
    return s
def esc(s):
    return s.replace("\\","\\\\").replace('"','\\"').replace("\n","\\n").replace("\t","\\t").replace("\r","\\r")
def r(v, top=True):
    if v is None: return "null"
    if isinstance(v, bool): return "true" if v else "false"
    if isinstance(v, int): return str(v)
    if isinstance(v, float): return fd(v)
    if isinstance(v, str): return v if top else '"' + esc(v) + '"'
    if isinstance(v, list): return "[" + ", ".join(r(x, False) for x in v) + "]"
    if isinstance(v, tuple): return "(" + ", ".join(r(x, False) for x in v) + ("," if len(v)==1 else "") + ")"
    if isinstance(v, dict): return "{" + ", ".join(r(k, False) + ": " + r(x, False) for k, x in v.items()) + "}"
    if isinstance(v, (set, frozenset)): return "{" + ", ".join(r(x, False) for x in v) + "}"
    raise TypeError(v)
def p(v): print(r(v))
def t(d): print("t:" + r(dict(sorted(d.items()))))
l = [1, 2, 3, 4, 5]; print("l:" + r(l[::-2])); l[1:3] = [9]; print("l:" + r(l)); l[::2] = [0, 0]; print("l:" + r(l))
s = "abcdef"; s = s[:1] + "XY" + s[3:]; p(s); s = s[:4]; p(s); s = ">>" + s; p(s)
a = [0]*6; a[::2] = [1, 2, 3]; print("f:" + r(a)); a[-2:] = [8, 9]; print("f:" + r(a))
p(len([c for c in "education" if c in "aeiou"])); p(len(set("banana")))
print(" ".join(w[0:1].upper() + w[1:] for w in "hello big world".split(" ")))
p([w[::-1] for w in ["abc", "", "x"]])
xs = [1, 2, 3, 4, 5, 6]; xs[1:5:2] = [20, 40]; p(xs); xs[::-1] = list(xs); p(xs)
ys = [1, 2, 3]; ys[5:] = [7]; p(ys); ys[-10:1] = [0]; p(ys)
