# The expected output of reflection_maps.zv, through getattr and setattr.
b = lambda v: "true" if v else "false"
class Ledger:
    def __init__(self):
        self.store = {"start": 65535}; self.tags = {65536}
    @property
    def totals(self): return self.store
    @totals.setter
    def totals(self, v): self.store = v
    def book(self, m, s, k, v):
        m[k] = m.get(k, 0) + v; s.add(v)
        return {k: m[k] * 2}
    def size(self): return len(self.totals)
l = Ledger()
book = getattr(l, "book")
r1 = book(l.totals, l.tags, "start", 1); r2 = book(l.totals, l.tags, "new", 65537); r3 = book(l.totals, l.tags, "new", -65537)
print(r1["start"], r2["new"], r3["new"])
print(l.totals["start"], l.totals["new"], len(l.totals))
print("[" + ", ".join(str(t) for t in sorted(l.tags)) + "]")
print(getattr(l, "size")())
o = getattr(l, "totals")
print(b(isinstance(o, dict))); print(b(o == l.totals)); print(o["start"] + 1)
setattr(l, "totals", {"a": 65536, "b": -1})
print(l.totals["a"] + l.totals["b"]); print(getattr(l, "size")())
ts = getattr(l, "tags")
print(b(65537 in ts)); print(b(-65537 in ts)); print(b(65538 in ts))
