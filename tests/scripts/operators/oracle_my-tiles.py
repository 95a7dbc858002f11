#!/usr/bin/env python3
"""Expected output of my-tiles.zv: the rules of Tile's operators applied
in python."""
def eq(a, b): return a % 10 == b % 10
def lt(a, b): return a % 10 > b % 10
print("true" if eq(13, 23) else "false", "true" if eq(13, 14) else "false")
print("true" if lt(1, 2) else "false", "true" if lt(2, 1) else "false")
print(4 * 100 + 5)
print("true" if eq(7, 17) else "false", "true" if eq(7, 8) else "false")
print(2 * 100 + 3)
xs = [12, 35, 7, 41]
best = xs[0]
for x in xs:
    if lt(x, best): best = x
print(best)
print(*sorted(xs, key=lambda v: -(v % 10)))
counts = {}
for n in [3, 13, 4, 23]:
    counts[n % 10] = counts.get(n % 10, 0) + 1
print(len(counts), counts[3], counts[4])
print("true" if eq(3, 13) else "false", "true" if eq(3, 4) else "false", "true" if lt(3, 2) else "false", "true" if lt(3, 5) else "false")
print(3 * 100 + 7)
hits = 0
for x in [21, 9]:
    if eq(x, 1): hits += 1
    if lt(x, 5): hits += 10
print(hits)
