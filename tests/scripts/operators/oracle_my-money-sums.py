#!/usr/bin/env python3
"""Expected output of my-money-sums.zv: the same sums in python integers."""
m = 100
m += 50; m -= 30; m *= 3; m //= 4
print(f"${m}")
held = 0; total = 0
for v in (5, 7):
    held += v; total += v
held *= 2
print(f"${held} ${total}")
ms = [1 + 10, 2]
print(f"${ms[0]} ${ms[1]}")
print(f"${1000 + sum(ms)} {10 + 6}")
print(3)
print(f"$8 ${m}")
