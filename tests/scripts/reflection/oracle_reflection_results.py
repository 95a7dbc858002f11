# The expected output of reflection_results.zv: the same calls through getattr.
def wrap(v):
    return (v + 2**31) % 2**32 - 2**31
class Account:
    def __init__(self, owner, balance=0):
        self.owner, self.balance = owner, balance
    def deposit(self, amount):
        self.balance += amount
        return ("Long", self.balance)
    def scale(self, by):
        return ("Double", self.balance * by)
    def label(self, prefix, width):
        return ("String", prefix + ":" + self.owner + ":" + str(width))
    def isRich(self, limit):
        return ("Boolean", self.balance > limit)
    def nothing(self):
        return None
    def echo(self, o):
        return o
    @staticmethod
    def add(a, b):
        return ("Int", wrap(a[1] + b[1]))
    @staticmethod
    def widen(a):
        return ("Long", a[1] * 65536)
def show(v):
    if v is None: return "null null"
    k, x = v
    if k == "Boolean": return k + " " + ("true" if x else "false")
    if k == "Double": return k + " " + repr(float(x))
    return k + " " + str(x)
args = {"small": ("Int", 65535), "edge": ("Int", 65536), "over": ("Int", 65537), "neg": ("Int", -65537),
        "long": ("Long", 4294967296), "half": ("Double", 0.5), "name": ("String", "ann"), "yes": ("Boolean", True)}
acct = Account("ann")
call = lambda name, *a: getattr(acct, name)(*a)
r = {}
r["d1"] = call("deposit", args["small"][1])
r["d2"] = call("deposit", args["edge"][1])
r["d3"] = call("deposit", args["neg"][1])
r["s1"] = call("scale", args["half"][1])
r["l1"] = call("label", args["name"][1], args["over"][1])
r["r1"] = call("isRich", args["long"][1])
r["r2"] = call("isRich", 65000)
r["n1"] = call("nothing")
r["e1"] = call("echo", args["edge"])
r["e2"] = call("echo", args["long"])
r["e3"] = call("echo", None)
r["a1"] = getattr(Account, "add")(args["edge"], args["over"])
r["a2"] = getattr(Account, "add")(("Int", 2147483647), ("Int", 1))
r["w1"] = getattr(Account, "widen")(args["edge"])
for k in sorted(r):
    print(k, show(r[k]))
print(acct.balance)
sums = {a: Account.add(("Int", a), ("Int", 1))[1] for a in [65534, 65535, 65536, 65537, -65536]}
print("[" + ", ".join(str(sums[k]) for k in sorted(sums)) + "]")
# Constructor choice: (String), (String, Long), (Int, Double); an Int widens to Long.
made = {"a": Account("solo"), "b": Account("pair", 65536), "c": Account("id" + str(65537), int(2.5)), "d": Account("int", 65536)}
for n in "abcd":
    print(n, made[n].owner, made[n].balance)
