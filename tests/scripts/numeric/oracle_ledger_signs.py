# The python twin of my-ledger-signs.zv: negation flips the sign of zero.
# Numbers print with six significant digits, ".0" added to integral texts.
import math

def g(x):
    t = "%g" % x
    if math.isfinite(x) and not any(ch in t for ch in ".eE"):
        t += ".0"
    return t

print("[" + ", ".join(g(-v) for v in [0.0, -0.0, 2.5, -1e-7, 1e21]) + "]")
for v in [0.0, -0.0, 2.5]:
    print(g(-v), g(-v), g(-v), "%.2f" % -v, g(-v), g(math.atan2(-v, -1.0)), g(math.atan2(-v, -1.0)))
print(g(-0.0), g(-0.0), g(-1.5))
