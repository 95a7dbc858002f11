# The python twin of my-phasors.zv: components computed as the class does
# (a real factor multiplies each component), printed as "(re" then the
# imaginary text with its own sign, or "+" before a non-negative one, "j)".
# Numbers print with six significant digits and ".0" on an integral text.
import math
import struct

def g(x):
    t = "%g" % x
    if math.isfinite(x) and not any(ch in t for ch in ".eE"):
        t += ".0"
    return t

def show(re, im):
    it = g(im)
    return "(" + g(re) + (it if it.startswith("-") else "+" + it) + "j)"

def single(x):
    return struct.unpack("f", struct.pack("f", x))[0]

for re, im in [(1.0, 0.0), (-2.5, 0.0), (0.0, 3.0), (1.5, -0.25), (0.1, 1e-7)]:
    print(show(re, im), show(re * -1.0, im * -1.0), show(re * 0.0, im * 0.0), show(-1.0 * re, -1.0 * im),
          show(re / -2.0, im / -2.0), show(re * -3.0, im * -3.0))
print(show(single(2.0 * -1.0), single(0.0 * -1.0)), show(single(2.0 * -0.5), single(0.0 * -0.5)), show(-0.0, -0.0))
