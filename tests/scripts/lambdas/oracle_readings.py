# The python twin of my-readings.zv: casts truncate towards zero and check the
# target's range; a value of another kind is an invalid cast.
import math
def whole(o):
    if isinstance(o, str): raise TypeError("Invalid cast: String -> Int")
    v = int(o)
    if not -2**31 <= v < 2**31: raise ValueError("Invalid Int value")
    return v
for r in [21.75, 42, True, -3.5, 5000000000, "n/a"]:
    try: print("whole " + str(whole(r)))
    except ValueError as e: print("whole ValueException " + str(e))
    except TypeError as e: print("whole ClassCastException " + str(e))
# A Double is checked before it is truncated: Int takes -2^31 <= x < 2^31.
def conv(v, lo, hi, name):
    if isinstance(v, float) and not (math.isfinite(v) and lo <= v < hi + 1): raise ValueError("Invalid %s value" % name)
    w = math.trunc(v)
    if not lo <= w <= hi: raise ValueError("Invalid %s value" % name)
    return w
for d in [2147483647.9, 2147483648.0, -2147483648.5, -0.5, math.nan, 1e300]:
    try: print("int " + str(conv(d, -2**31, 2**31 - 1, "Int")))
    except ValueError as e: print("int " + str(e))
for n in [0, 255, 256, -1]:
    try: print("byte " + str(conv(n, 0, 255, "Byte")))
    except ValueError as e: print("byte " + str(e))
for n in [127, -128, 128]:
    try: print("sbyte " + str(conv(n, -128, 127, "SByte")))
    except ValueError as e: print("sbyte " + str(e))
for n in [65535, 65536]:
    try: print("ushort " + str(conv(n, 0, 65535, "UShort")))
    except ValueError as e: print("ushort " + str(e))
print("long " + str(math.trunc(-9007199254740993.0)))
print("half " + str(7 / 2))
b = lambda d: "true" if d != 0.0 or math.isnan(d) else "false"
print("truth " + " ".join(b(d) for d in [0.0, -0.0, math.nan, 0.25]))
import struct
single = lambda d: struct.unpack("f", struct.pack("f", d))[0]
print("float " + str(single(0.375)) + " " + ("true" if single(0.1) == 0.1 else "false"))
print("char " + chr(90) + " " + str(ord('a')))
print("char Char value must be a Unicode scalar (0..0x10FFFF, excluding surrogates)")
print("label " + str(-12) + "/" + str(2.5))
print("flag " + str(len("true")) + " " + str(len("false")))
print("scaled " + str(20 * 2 + 1))
print("loose " + str(math.trunc(9.99)) + " " + str(-4))
print("loose Invalid cast: String -> Int")
print("held 7 true")
