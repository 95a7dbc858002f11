# The expected output of reflection_repeated.zv: the same calls by getattr;
# Int arithmetic wraps at 32 bits, Long at 64.
def wrap(v): return (v + 2**31) % 2**32 - 2**31
class Base:
    def __init__(self, k): self.k = k
    def mix(self, a, b): return self.k + wrap(a * 2) + b
    def scale(self, a): return a * self.k
    def pick(self, o): return "null" if o is None else "base:" + show(o)
class Derived(Base):
    def mix(self, a, b): return -(self.k + wrap(a * 2) + b)
    def pick(self, o): return "derived:" + show(o)
def show(o):
    if o is None: return "null"
    return repr(o) if isinstance(o, float) else str(o)
b, d = Base(10), Derived(10)
res = []
for a in [65534, 65535, 65536, 65537, -65536]:
    res += [getattr(b, "mix")(a, 1), getattr(d, "mix")(a, 1)]
print("[" + ", ".join(map(str, res)) + "]")
print(b.mix(65536, 4294967296)); print(d.mix(2147483647, 9000000000))
print(repr(b.scale(2.5))); print(repr(b.scale(3.0))); print(repr(d.scale(65536.5)))
for o in [65536, "s", None, 2.5]:
    print(b.pick(o), d.pick(o))
print("refused true")
print(b.mix(1, 2))
print("Unknown method Base.mix")
print(d.mix(1, 2))
# Constructor choice: exact kinds first; an Int pair picks (Int, Int).
for args in [(1, 2), (65536, 65536), ("L", 1, 2), ("D", 1.5, 2.5), ("S", "s", 3), (65537, 1), (2147483647, 1)]:
    if args[0] == "L": print(1, "longs", args[1] + args[2])
    elif args[0] == "D": print(2, "doubles", repr(args[1] + args[2]))
    elif args[0] == "S": print(3, "string", args[1])
    else: print(0, "ints", wrap(args[0] + args[1]))
