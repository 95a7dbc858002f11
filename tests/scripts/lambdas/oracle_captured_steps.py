# The python twin of captured-steps.zv: one value shared by the lambda and
# the code around it; integers wrap to their type's width.
def wrap(v, bits, signed=True):
    v %= 1 << bits
    return v - (1 << bits) if signed and v >= 1 << (bits - 1) else v
v = 0
v -= 1; print(v)
v += 1; a = v; b = v; v -= 1; print(a, b, v)
v += 1; print(v)
top = wrap(2147483647 + 1, 32); print(top)
a = top; top = wrap(top - 1, 32); print(a, top)
d = 1.5 - 1; a = d; b = d; d += 1; print(a, b, d)
bb = wrap(255 + 1, 8, False); a = bb; b = bb; bb = wrap(bb - 1, 8, False); print(a, b, bb)
big = 9223372036854775807 - 1; a = big; big = wrap(big + 1, 64); print(a, big, big)
