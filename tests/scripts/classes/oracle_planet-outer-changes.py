#!/usr/bin/env python3
"""Expected output of planet-outer-changes.zv: the same bodies, steps and
list changes in IEEE doubles."""


class Body:
    def __init__(self, x, v, m):
        self.x, self.v, self.m = x, v, m


def change(bodies, how):
    if how == 1:
        bodies[2] = Body(-4.0, 0.5, 6.0)
    elif how == 4:
        bodies[2] = Body(5.0, -0.5, 2.5)
    elif how == 2:
        for k in range(1, 41):
            bodies.append(Body(100.0 + k, 0.0, 1.0))
        bodies[3] = Body(9.0, -0.25, 4.0)
    elif how == 3:
        bodies.pop()
    elif how == 5:
        bodies.clear()


def element(bodies, k):
    if k >= len(bodies):
        raise IndexError
    return bodies[k]


def advance(bodies, dt, how, turn):
    rounds = 0
    n = len(bodies)
    for i in range(n):
        b = element(bodies, i)
        for j in range(i + 1, n):
            b2 = element(bodies, j)
            d = b.x - b2.x
            f = dt * d
            b.v -= f * b2.m
            b2.v += f * b.m
            b.x += b2.v * dt
            rounds += 1
            if how == 4 and turn == 2 and i == 1 and j == n - 1:
                change(bodies, how)
        if how != 4 and turn == 2 and i == 1:
            change(bodies, how)
    return rounds


def show(bodies):
    for k in range(min(len(bodies), 5)):
        body = bodies[k]
        print(f"  {k}: {body.x:.9f} {body.v:.9f} {body.m:.3f}")


for moon in ("false", "true"):
    for how in range(6):
        bodies = [Body(0.0, 1.0, 5.0), Body(2.0, -1.0, 3.0), Body(3.5, 0.25, 2.0), Body(7.5, 0.0, 2.0),
                  Body(-1.0, 0.5, 1.5)]
        rounds = 0
        try:
            for turn in range(1, 4):
                rounds += advance(bodies, 0.125, how, turn)
            print(f"moon {moon}, change {how}: {rounds} rounds, {len(bodies)} bodies")
        except IndexError:
            print(f"moon {moon}, change {how}: IndexException after {rounds} rounds, {len(bodies)} bodies")
        show(bodies)
