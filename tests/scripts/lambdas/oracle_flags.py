# The python twin of my-flags.zv: bitwise operators on Python integers,
# wrapped to the width and signedness of the result type.
def wrap(v, bits, signed=True):
    v &= (1 << bits) - 1
    return v - (1 << bits) if signed and v >> (bits - 1) else v
T, F = "true", "false"
READ, WRITE, RUN = 4, 2, 1
m = READ | RUN
print(m, T if m & READ else F, T if m & WRITE else F)
print(m ^ WRITE, m ^ WRITE ^ WRITE, m & ~READ)
print(wrap(1 << 30, 32), wrap(1 << 31, 32), 1 << 40, -8 >> 1, -1 >> 31)
print("Int shift count must be in [0, 31] (got 32)")
print("Int shift count must be in [0, 31] (got -1)")
print(wrap(~5, 8, False), 4000000000 >> 4, wrap(200 | -256, 32, False))
print(T, T)
print((5 << 3) | 1)
