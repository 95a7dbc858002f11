#!/usr/bin/env python3
"""Expected output of my-tallies.zv: sums wrapped to the element type's width
as two's complement (or unsigned) arithmetic wraps, Float sums rounded to
single precision with struct."""
import struct

def wrap(v, bits, signed=True):
    v &= (1 << bits) - 1
    if signed and v >= 1 << (bits - 1):
        v -= 1 << bits
    return v

def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]

def g17(x):
    return "%.17g" % x

ints = [2147483647, 1]
print("field ints %d then %d" % (wrap(sum(ints), 32), wrap(wrap(sum(ints), 32) + 1, 32)))
print("field bytes %d" % wrap(300, 8, False))
print("field shorts %d" % wrap(60000, 16))
floats = [f32(0.1), f32(0.2), 16777216.0, 1.0]
print("field floats " + g17(f32(sum(floats))))
print("local ints %d" % wrap(3 * 2147483647, 32))
print("stored %d same true" % wrap(3 * 2147483647, 32))
print("array ints %d" % wrap(-2147483649, 32))
print("array uints %d" % wrap(4400000000, 32, False))
print("local longs %d" % wrap(9223372036854775808, 64))
print("set ints %d" % wrap(2147483649, 32))
print("function %d" % wrap(2147483648, 32))
print("lambda %d" % wrap(2147483648, 32))
print("lambda floats " + g17(f32(sum(floats))))
print("local floats " + g17(f32(f32(0.1) + f32(0.2))))
print("equal true")
