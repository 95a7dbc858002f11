#!/usr/bin/env python3
"""Writes my-loose-operators.out: the operators of my-loose-operators.zv,
each taken from the class of the object on its left (Python's own method
lookup), a null left operand using the base class's method."""


class Length:
    def __init__(self, n):
        self.n = n

    def eq(self, other):
        return self.n == other.n

    def lt(self, other):
        return self.n < other.n

    def add(self, other):
        return self.n + other.n

    def sub(self, other):
        return Length(self.n - other.n)

    def mul(self, k):
        return "len"

    def name(self):
        return "L%d" % self.n


class Loose(Length):
    def eq(self, other):
        return (self.n - other.n) ** 2 <= 1

    def lt(self, other):
        return self.n + 1 < other.n

    def add(self, other):
        return 1000 + self.n + other.n

    def sub(self, other):
        return Loose(self.n - other.n - 100)

    def mul(self, k):
        return self.n * k

    def name(self):
        return "Loose%d" % self.n


class Exact(Loose):
    def add(self, other):
        return 2000 + self.n + other.n


def b(value):
    return "true" if value else "false"


def main():
    lines = []
    values = [Length(5), Loose(5), Exact(5), Loose(6), Length(6)]
    for x in values:
        for y in values:
            lines.append("%s %s: == %s < %s + %d - %s * %s" % (
                x.name(), y.name(), b(x.eq(y)), b(x.lt(y)), x.add(y), x.sub(y).name(), x.mul(3)))
    x, y = Loose(1), Length(2)
    lines.append("%s %s %d %d" % (b(x.eq(y)), b(y.eq(x)), x.add(y), y.add(x)))
    lines.append("%s %d" % (b(x.eq(y)), x.add(y)))
    e = Exact(1)
    lines.append("%d %s" % (e.add(y), b(e.eq(y))))
    lines.append("-1")
    print("\n".join(lines))


main()
