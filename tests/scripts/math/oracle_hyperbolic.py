# The python twin of hyperbolic-extremes.zv.
import math


def shown(x):
    # A Double as the language prints it: six significant digits, ".0" added
    # to a finite value that reads as an integer.
    t = "%g" % x
    return t if not math.isfinite(x) or any(c in t for c in ".e") else t + ".0"


for x in [1e200, -1e300, 3e8, 2.6e8, 0.5, -0.0, 1e-10, -1e-10, 1e-300, math.inf, -math.inf, math.nan]:
    print(f"asinh {x:g} {math.asinh(x):.12g}")
for x in [1.0, 1.0000000000000002, 1.000000000001, 1.0000001, 1.5, 1.9999, 2.0, 2.6e8, 3e8, 1e200, 1.7e308, math.inf, math.nan]:
    print(f"acosh {x:g} {math.acosh(x):.12g}")
pairs = [[1.0, 2.0, 3.0, 4.0], [1e-200, 1e-200, 1e-200, 1e-200], [1e200, 1e200, 1e200, 1e200],
         [1.0, 0.0, 0.0, 1e-170], [3.0, -1e-160, 2e-160, 1e-160], [-5.0, 7.0, 1e300, -1e300], [1.0, 1.0, 0.5, 0.0],
         [1.0, 1.0, math.nan, 0.0], [2.0, -1.0, 0.0, math.nan], [1.0, 1.0, 1e308, 0.0]]
for p in pairs:
    q = complex(p[0], p[1]) / complex(p[2], p[3])
    print("(" + shown(q.real) + ("-" + shown(-q.imag) if q.imag < 0 else "+" + shown(q.imag)) + "j)")
print("zero: division by zero")
