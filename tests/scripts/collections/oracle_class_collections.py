# The expected output of class_collections.zv.
registry = []
class Inventory:
    def __init__(self, name):
        self.items = {}
        self.history = []
        registry.append(name)
    def put(self, name, n):
        self.items[name] = self.items.get(name, 0) + n
        self.history.append(n)
    def take(self, name, n):
        if name not in self.items or self.items[name] < n:
            return False
        self.items[name] -= n
        self.history.append(-n)
        return True
    def snapshot(self):
        return {k: v for k, v in sorted(self.items.items()) if v > 0}
def append(xs, v=0):
    xs.append(v)
    return xs
b = lambda v: "true" if v else "false"
q = lambda s: '"' + s + '"'
m = lambda d, pre: pre + "{" + ", ".join(q(k) + ": " + str(v) for k, v in d.items()) + "}"
a = Inventory("main"); c = Inventory("spare")
a.put("bolt", 5); a.put("nut", 3); a.put("bolt", 2)
o = [b(a.take("bolt", 4)), b(a.take("nut", 9)), b(a.take("gear", 1)), m(a.snapshot(), "t:"),
     str(a.history).replace("'", '"'), str(sum(a.history)), "[" + ", ".join(q(s) for s in registry) + "]"]
c.put("gear", 1)
o += [b(c.take("gear", 1)), m(c.snapshot(), "t:"), m(c.items, "")]
ys = [1]; append(ys); append(ys, 5)
o += [str(ys), str(append([], 3))]
print("\n".join(o))
