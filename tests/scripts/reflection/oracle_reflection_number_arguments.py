# The expected output of reflection_number_arguments.zv: every argument
# converted for its parameter (an integer parameter cuts a Double toward zero
# and takes a Boolean as 1 or 0, a floating one widens an integer), then the
# member's own work; a Double prints as %g with ".0" when whole.
import math

def g(d):
    s = "%g" % d
    return s if any(c in s for c in ".en") else s + ".0"

def cut(v): return int(math.trunc(v)) if isinstance(v, float) else int(v)
def real(v): return float(v)
def probe(tag, s): print(tag + " " + g(s))

probe("none", 0)
for a in [7, -2147483648, -3.9]: probe("int", cut(a))
for a, b in [(3000000000, 5), (2.5, 0.25), (-4, True), (1.75, 6)]: probe("long-double", cut(a) + real(b))
for a, b, c in [(1.5, 2.75, "true"), (1, 2, "false")]: probe("float-short-" + c, real(a) + cut(b))
probe("kznone " + g(0), -1)
for a, b, c in [(1, 2, 100), (1, 2, 3), (1.9, -2.9, 100)]: probe("defaulted", cut(a) * 10000 + cut(b) * 100 + c)

for a in [5, -6.5, 3000000000, True]: print(cut(a) * 3)
for a, b in [(3, 4), (0.25, 9.75), (1, 2.5)]: print(g(real(a) * 2 + cut(b)))
for a, b, c in [(1, 2, 3), (1.5, 2.5, 3.5)]: print(g(cut(a) + real(b) + cut(c)))
print("true" + "q")
print("n:42")
for a, b in [(2, 7), (2, 3), (2.5, 3.5)]: print(cut(a) * 1000 + cut(b))

print("TypeError: Constructor Probe accepts 1..1 argument(s), got 4")
print("ClassCastException: Invalid cast: String -> Int")
print("ClassCastException: Invalid cast: String -> Double")
print("ClassCastException: Invalid cast: null -> Double")
print("ClassCastException: Invalid cast: String -> Int")
print("TypeError: Unknown method Calc.one")
