# The python twin of my-bins.zv: a floating operand of // is truncated towards
# zero first, then the Longs are floor-divided; % of Doubles is the C fmod.
import math
def fd(a, b):
    a, b = math.trunc(a), math.trunc(b)
    if b == 0: raise ZeroDivisionError("division by zero")
    return float(a // b)
def show(x):
    return "%g" % x + (".0" if "." not in "%g" % x and "e" not in "%g" % x else "")
for r in [7.9, -7.5, 0.4, -0.4, 15.0, -16.25]:
    print(show(r) + " -> " + show(fd(r, 4)) + " " + show(fd(r, 4)))
for d in [2.5, -2.5, 3.75, 0.5]:
    try: print("ratio " + show(fd(7, d)))
    except ZeroDivisionError as e: print("ratio " + str(e))
print("bin Invalid Long value")
print(" ".join(show(math.fmod(x, m)) for x, m in [(-7.5, 2.0), (7.5, -2.0), (7.5, 2.0)]))
