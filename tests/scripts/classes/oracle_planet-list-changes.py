#!/usr/bin/env python3
"""Expected output of planet-list-changes.zv: the same bodies, rounds and
list changes in IEEE doubles."""


class Body:
    def __init__(self, x, v, m):
        self.x, self.v, self.m = x, v, m


def change(bodies, how):
    if how == 1:
        bodies[3] = Body(-4.0, 0.5, 6.0)
    elif how == 2:
        for k in range(1, 41):
            bodies.append(Body(100.0 + k, 0.0, 1.0))
        bodies[3] = Body(9.0, -0.25, 4.0)
    elif how == 3:
        bodies.pop()
    elif how == 4:
        bodies.clear()


def advance(bodies, dt, how):
    rounds = 0
    n = len(bodies)
    for i in range(n):
        b = bodies[i]
        for j in range(i + 1, n):
            if j >= len(bodies):
                raise IndexError
            b2 = bodies[j]
            if b is None:
                raise TypeError("Cannot read Body.x on null")
            d = b.x - b2.x
            f = dt * d
            b.v -= f * b2.m
            b2.v += f * b.m
            b.x += b2.v * dt
            rounds += 1
            if i == 0 and j == 2:
                change(bodies, how)
    return rounds


def show(bodies, count):
    for k in range(count):
        body = bodies[k]
        print(f"  {k}: {body.x:.9f} {body.v:.9f} {body.m:.3f}")


def fresh():
    return [Body(0.0, 1.0, 5.0), Body(2.0, -1.0, 3.0), Body(3.5, 0.25, 2.0), Body(7.5, 0.0, 2.0), Body(-1.0, 0.5, 1.5)]


for how in range(5):
    bodies = fresh()
    try:
        rounds = advance(bodies, 0.125, how)
        print(f"change {how}: {rounds} rounds, {len(bodies)} bodies")
    except IndexError:
        print(f"change {how}: IndexException, {len(bodies)} bodies")
    show(bodies, min(len(bodies), 5))

crowd = fresh()
print(f"crowd 1: {advance(crowd, 0.125, 0)} rounds")
show(crowd, 5)
shared = fresh()
print(f"synchronised: {advance(shared, 0.125, 1)} rounds")
show(shared, 5)
linked = fresh()
print(f"linked: {advance(linked, 0.125, 2)} rounds")
show(linked, 5)
try:
    advance([None, Body(1.0, 0.0, 1.0), Body(2.0, 0.0, 1.0)], 0.125, 0)
except TypeError as error:
    print(error)


def grown(count):
    xs = [5]
    total = 0
    for j in range(count):
        xs.append(j * 3)
        total += xs[j] * (j + 1)
    return total * 1000 + len(xs)


print(f"ints: {grown(12)}")
