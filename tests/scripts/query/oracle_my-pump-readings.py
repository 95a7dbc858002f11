# Oracle for my-pump-readings.zv: each join's rows by nested loops over the
# pairs, in the order of the rows and then of the elements; an ordering that
# meets a NaN raises the query's message, == and != of a NaN are false and
# true.
import math

RAISED = " raised NaN has no portable ZQL ordering"
pumps = [(1, 2.0), (2, math.nan)]
log = [(10, 1.0, 1), (20, math.nan, 1), (30, 3.0, 2)]
steady = [(40, 1.5), (50, 2.5)]


class Raised(Exception):
    pass


def order(a, b, holds):
    if math.isnan(a) or math.isnan(b):
        raise Raised()
    return holds(a, b)


def shown(label, rows):
    try:
        return label + ": [" + ", ".join(str(r) if not isinstance(r, tuple) else "(%s)" % ", ".join(map(str, r))
                                         for r in rows()) + "]"
    except Raised:
        return label + RAISED


def readings_of(p):
    return [r for r in log if r[2] == p[0]]


pump_of = {p[0]: p for p in pumps}
out = [
    shown("source join", lambda: [p[0] + r[0] for p in pumps for r in log if order(r[1], p[1], lambda a, b: a <= b)]),
    shown("left source join",
          lambda: [(p[0], sum(1 for r in log if order(r[1], p[1], lambda a, b: a > b))) for p in pumps]),
    shown("link join", lambda: [r[0] for r in log if order(r[1], pump_of[r[2]][1], lambda a, b: a < b)]),
    shown("left link join", lambda: [r[0] for r in log if order(r[1], pump_of[r[2]][1], lambda a, b: a >= b) or True]),
    shown("member join",
          lambda: [(p[0], r[0]) for p in pumps for r in readings_of(p) if order(r[1], 1.0, lambda a, b: a >= b)]),
    shown("left member join, grouped",
          lambda: [(p[0], max(1, sum(1 for r in readings_of(p) if order(r[1], p[1], lambda a, b: a < b))))
                   for p in pumps]),
    shown("plan join", lambda: [p[0] + r[0] for p in pumps for r in log if order(r[1], p[1], lambda a, b: a <= b)]),
    shown("steady join", lambda: [a[0] + b[0] for a in steady for b in steady if b[1] < a[1]]),
    shown("left member join, no NaN read",
          lambda: [(p[0], sum(1 for r in readings_of(p) if r[0] > 15)) for p in pumps]),
    shown("equal", lambda: [(p[0], r[0]) for p in pumps for r in log if r[1] == p[1]]),
    shown("equal, swapped", lambda: [(p[0], r[0]) for p in pumps for r in log if p[1] == r[1]]),
    shown("left equal", lambda: [(p[0], sum(1 for r in log if r[1] == p[1])) for p in pumps]),
    shown("self equal", lambda: [(r[0], s[0]) for r in log for s in log if s[1] == r[1]]),
    shown("self unequal", lambda: sorted((r[0], s[0]) for r in log for s in log if s[1] != r[1])),
]
print("\n".join(out))
