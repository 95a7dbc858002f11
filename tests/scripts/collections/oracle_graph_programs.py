# The expected output of graph_programs.zv (values rendered as the language
# renders them: strings quoted inside collections, %g doubles).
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
def matmul(a, b):
    return [[sum(a[i][t] * b[t][j] for t in range(len(b))) for j in range(len(b[0]))] for i in range(len(a))]
def sieve(n):
    f = [False] * (n + 1); ps = []
    for i in range(2, n + 1):
        if not f[i]:
            ps.append(i)
            for j in range(i * i, n + 1, i): f[j] = True
    return ps
def bfs(g, s):
    seen = {s}; order = [s]; q = [s]
    while q:
        node = q.pop(0)
        for n in g[node]:
            if n not in seen: seen.add(n); order.append(n); q.append(n)
    return order
p(matmul([[1, 2], [3, 4]], [[5, 6], [7, 8]]))
ps = sieve(50); p(ps); p(sum(ps)); p(ps[-3:])
g = {"a": ["b", "c"], "b": ["d"], "c": ["d", "e"], "d": [], "e": ["a"]}
p(bfs(g, "a"))
inv = {}
for k, vs in g.items():
    for v in vs: inv.setdefault(v, []).append(k)
for k in inv: inv[k].sort()
t(inv)
triples = [(1, "x", 2.5), (2, "y", 0.5), (3, "z", 1.5)]
p([s * n for n, s, w in triples if w > 1.0])
t({s: n for n, s, w in triples})
bl = {}
for w in "a bb cc ddd e ff".split(" "): bl.setdefault(len(w), []).append(w)
t(bl)
