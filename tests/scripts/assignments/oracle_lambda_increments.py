# The python twin of lambda-increments.zv: x++ yields x and then adds one,
# ++x adds one and yields the sum; integers wrap to their type's width.
def wrap(v, bits, signed):
    v %= 1 << bits
    return v - (1 << bits) if signed and v >= 1 << (bits - 1) else v
class Cell:
    def __init__(self, v, bits=64, signed=True): self.v, self.bits, self.signed = v, bits, signed
    def step(self, delta, postfix):
        before = self.v
        self.v = self.v + delta if isinstance(self.v, float) else wrap(self.v + delta, self.bits, self.signed)
        return before if postfix else self.v
def out(*values): print(" ".join(str(v) for v in values))
c = Cell(1, 32)
out("c++", c.step(1, True), c.v); out("++c", c.step(1, False), c.v)
out("c--", c.step(-1, True), c.v); out("--c", c.step(-1, False), c.v)
k = Cell(1, 32); kk = k.step(1, True); out("outside", kk, k.v, k.step(1, False), k.v)
d = Cell(1.5); out("d++", d.step(1, True), d.v); out("--d", d.step(-1, False), d.v)
top = Cell(2147483647, 32); out("top++", top.step(1, True), top.v)
b = Cell(255, 8, False); out("++b", b.step(1, False), b.v)
u = Cell(0, 32, False); out("u--", u.step(-1, True), u.v); out("--u", u.step(-1, False), u.v)
hits = Cell(0, 32); out("hits++", hits.step(1, True), hits.v); out("--hits", hits.step(-1, False), hits.v)
level = Cell(2.5); out("level++", level.step(1, True), level.v)
n = Cell(5, 32); out("box.n++", n.step(1, True), n.v); out("++box.n", n.step(1, False), n.v)
out("box.n--", n.step(-1, True), n.v)
small = Cell(254, 8, False); out("++box.small", small.step(1, False), small.step(1, False), small.v)
out("box.small--", small.step(-1, True), small.v)
lv = Cell(0.5); out("box.level--", lv.step(-1, True), lv.v)
out("this.n++", n.step(1, True), n.v); out("++n", n.step(1, False), n.v); out("c.n--", n.step(-1, True), n.v)
p = Cell(1, 32); before = p.step(1, True); print("get"); print("set " + str(p.v)); print("get")
out("box.p++", before, p.v)
x = n.step(1, True); out("outside", x, n.v)
