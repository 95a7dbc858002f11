#!/usr/bin/env python3
"""Writes my-nested-totals.out: my-nested-totals.zv in Python, whose nested
functions declare a local on a plain assignment as the program's do (the
module variable is written through `global`)."""

count = 0


def bump():
    global count
    count = count + 1


def outer(k):
    total = 1

    def inner(n):
        total = n * 2

        def deeper():
            total = 7
            return total
        return total + deeper()
    x = inner(k)
    return total * 1000 + x


class Meter:
    def run(self, n):
        total = n

        def helper(m):
            total = m + 1
            return total
        return total * 10 + helper(n)


bump()
bump()
print(count)
print(outer(5))
print(Meter().run(4))
