# The expected output of reflection_widening.zv: each value converted as a
# reflective call converts it (numbers by value, a Double cut toward zero for
# an integer parameter, a Boolean as 1 or 0), then the method's own work;
# Int results wrap at 32 bits, Doubles print as %g with a ".0" when whole.
def wrap(v): return (v + 2**31) % 2**32 - 2**31
def g(d):
    s = "%g" % d
    return s if any(c in s for c in ".e") else s + ".0"
values = [65536, 3000000000, 3.9, -3.9, True]
print("wide " + " ".join(str(int(v) * 2) for v in values))
print("real " + " ".join(g(float(v) / 4) for v in values))
print("narrow " + " ".join(str(wrap(int(v) + 1)) for v in values))
for t in ["Long", "Double", "Int"]:
    print("Invalid cast: String -> " + t); print("Invalid cast: null -> " + t)
