# The python twin of my-common-divisors.zv.
import math


def wrap(x, bits):
    x &= (1 << bits) - 1
    return x - (1 << bits) if x >> (bits - 1) else x


ints = [[6, -2**31], [-2**31, 3], [-2**31, 0], [-2**31, -2**31], [2**31 - 1, -2**31], [-12, 18], [0, 0], [2**30, -2**31]]
for x, y in ints:
    print("Int", x, y, wrap(math.gcd(x, y), 32), wrap(math.gcd(y, x), 32))
longs = [[6, -2**63], [-2**63, 10], [-2**63, 0], [-2**63, -2**63], [2**63 - 1, -2**63], [-2**62, -2**63], [-12, -18],
         [4000000000000, 6000000000000]]
for x, y in longs:
    print("Long", x, y, wrap(math.gcd(x, y), 64), wrap(math.gcd(y, x), 64))
