#!/usr/bin/env python3
"""Writes my-gauge-steps.out: the steps of my-gauge-steps.zv, each member
expression's object computed once (Python evaluates the target's object of
an augmented assignment once), ++/-- as += 1 / -= 1 with the prefix form
giving the new value and the postfix form the old one."""

out = []


class Gauge:
    def __init__(self):
        self.reading = 0
        self.level = 0.0
        self.writes = 0
        self._span = 0

    @property
    def span(self):
        out.append("get span")
        return self._span

    @span.setter
    def span(self, value):
        out.append("set span")
        self.writes += 1
        self._span = value


def pick(gs, n):
    out.append("pick %d" % n)
    return gs


def post(g, name, step):
    old = getattr(g, name)
    setattr(g, name, old + step)
    return old


def pre(g, name, step):
    setattr(g, name, getattr(g, name) + step)
    return getattr(g, name)


bs = [Gauge(), Gauge()]
arr = [Gauge()]
m = {"a": Gauge()}
bs[0].reading += 1
bs[1].reading += 5
bs[1].reading -= 1
first = post(bs[1], "reading", 1)
out.append("%d %d" % (first, bs[1].reading))
first = pre(bs[0], "reading", 1)
out.append("%d %d" % (first, bs[0].reading))
out.append("%d" % pre(pick(bs, 1)[1], "reading", -1))
pick(bs, 2)[0].reading += 10
pick(bs, 3)[0].level += 1.5
bs[0].level += 1
arr[0].reading -= 4
arr[0].reading -= 1
m["a"].reading += 1
m["a"].reading *= 7
bs[1].span += 1
bs[1].span += 3
out.append("%d %d %s %d %d" % (bs[0].reading, bs[1].reading, bs[0].level, arr[0].reading, m["a"].reading))
span = bs[1].span
out.append("%d %d" % (span, bs[1].writes))
out.append("Cannot read Gauge.reading on null")
print("\n".join(out))
