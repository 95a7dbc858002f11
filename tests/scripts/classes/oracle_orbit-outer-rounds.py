#!/usr/bin/env python3
"""Expected output of orbit-outer-rounds.zv: the same bodies and rounds in
IEEE doubles. A field never written reads as 0; a Heavy's Int mass reads
as the same Double; a write by name of x or spin is a plain write."""


class Body:
    def __init__(self, x, m):
        self.x, self.v, self.m, self.hits, self.spin = x, 0.0, float(m), 0, 0.0


def poke(p, at):
    if p.hits == at:
        p.spin = 0.5
        p.x = p.x + 1.0


def advance(bodies, dt, at):
    n = len(bodies)
    for i in range(n):
        b = bodies[i]
        for j in range(i + 1, n):
            b2 = bodies[j]
            d = b.x - b2.x
            f = dt * d
            b.v -= f * b2.m
            b.hits += 1
            b.x += f * 0.5
            b2.v += f * b.m
            b2.hits += 2
            if b.hits == at:
                poke(b, at)
    for b in bodies:
        b.x += dt * b.v


def show(bodies):
    for b in bodies:
        print(f"{b.x:.9f} {b.v:.9f} {b.m:.1f} {b.hits} {b.spin:.1f}")


def fresh():
    return [Body(0.0, 5.0), Body(1.5, 2.0), Body(2.0, 3), Body(4.0, 1.5), Body(5.5, 0.5), Body(7.5, 2.0)]


bodies = fresh()
for r in range(20):
    advance(bodies, 0.01, -1)
show(bodies)
bodies = fresh()
for r in range(20):
    advance(bodies, 0.01, 3)
show(bodies)
bodies = fresh()
for b in bodies:
    b.spin = 0.25
for r in range(20):
    advance(bodies, 0.01, 7)
show(bodies)
made = [Body(3.0 * k, 1.0 + k) for k in range(1, 5)]
for r in range(10):
    advance(made, 0.02, 2)
show(made)
