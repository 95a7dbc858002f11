# The python twin of failed-assignments.zv (lists, maps and texts shown as
# the script shows them).
class ValueException(Exception): pass
def fail(*_): raise ValueException("no")
def show(v):
    if isinstance(v, str): return '"' + v + '"'
    if isinstance(v, list): return "[" + ", ".join(show(x) for x in v) + "]"
    if isinstance(v, dict): return "{" + ", ".join(show(k) + ": " + show(x) for k, x in v.items()) + "}"
    return str(v)
def out(*values): print(" ".join(v if isinstance(v, str) else show(v) for v in values))
def attempt(name, action):
    try: action()
    except ValueException as e: print(name + ": " + str(e))
def keep(target, update):
    try: return update(target)
    except ValueException: return target
i = keep(7, fail); d = keep(7.5, fail); s = keep("seven", fail); xs = keep([7], fail)
total = keep(7, lambda t: t + fail()); s = keep(s, lambda t: t + fail())
out("locals", i, d, s, xs, total)
out("captured", keep(7, fail) + 1)
s, xs, total = "a", [1, 2], 5
for k in range(1, 4):
    s = keep(s, lambda t: t + fail()); xs = keep(xs, lambda t: t + fail()); total = keep(total, fail)
    try:
        y = k * 10
        if k == 2: y = fail()
        s += str(y)
    except ValueException: s += "!"
out("loops", s + " " + show(xs) + " " + str(total))
ar0 = keep(7, fail); ints = keep([1, 2, 3], fail); ds = keep([1.5, 2.5], fail); ss = keep(["x", "y"], fail)
m = keep({"a": 1}, fail)
out("elements", ar0, ints, ds, ss, m)
out("unpacked", *keep((1, 2), fail)); out("unpacked", 8, 9)
attempt("module variable", fail); attempt("module text", fail)
out("module", keep(7, fail), keep("seven", fail))
for name in ("field by name", "field through this", "field compound", "member of a lambda"): attempt(name, fail)
out("members", keep(7, fail), keep("seven", fail), keep(7, fail), keep(7, fail))
out("top level", keep(keep(7, fail), lambda t: t + fail()))
