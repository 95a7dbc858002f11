# The python twin of my-nan-powers.zv: the NaNs come from the C library
# (python's math raises instead), and print writes "-nan(ind)" for one with
# its sign bit set, "nan" for one without.
import ctypes
import math

libm = ctypes.CDLL("libm.so.6")
for name, arity in [("pow", 2), ("log2", 1), ("log10", 1)]:
    getattr(libm, name).restype = ctypes.c_double
    getattr(libm, name).argtypes = [ctypes.c_double] * arity


def shown(x):
    assert math.isnan(x)
    return "-nan(ind)" if math.copysign(1.0, x) < 0 else "nan"


pows = [shown(libm.pow(-3.5, 1.5)), shown(libm.pow(-8.0, 0.5)), shown(libm.pow(-1e300, 2.5))]
print("pow", *pows)
print("pow", *pows)
logs = [shown(libm.log2(-2.0)), shown(libm.log10(-1.0))]
print("log2", *logs)
print("log2", *logs)
print("stored", *[shown(libm.pow(-3.5, 1.5))] * 3)
