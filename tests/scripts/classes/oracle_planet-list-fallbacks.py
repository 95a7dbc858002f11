#!/usr/bin/env python3
"""Expected output of planet-list-fallbacks.zv: the same bodies, the same
operations in the same order, in IEEE doubles (an Int in a Double field
reads as that number, an unset one as 0.0); with --without-eval, that of
../collections/planet-list-subclasses.zv."""
import math
import sys

# --without-eval: the program of ../collections/planet-list-subclasses.zv,
# where heavy's mass is 2.0 from the start, late's vy is 1.0 from the start,
# nothing changes in the middle of the run and no BindingRef writes.
WITH_EVAL = "--without-eval" not in sys.argv[1:]


class Planet:
    def __init__(self, x, y, z, vx, vy, vz, mass):
        self.x, self.y, self.z = x, y, z
        self.vx, self.vy, self.vz = vx, vy, vz
        self.mass = mass
        self.charge = 0.0
        self.spin = 0.0


def advance(bodies, dt):
    n = len(bodies)
    for i in range(n):
        b = bodies[i]
        for j in range(i + 1, n):
            b2 = bodies[j]
            dx = b.x - b2.x
            dy = b.y - b2.y
            dz = b.z - b2.z
            d2 = dx * dx + dy * dy + dz * dz
            mag = dt / (d2 * math.sqrt(d2))
            bm = b.mass * mag
            b2m = b2.mass * mag
            b.vx -= dx * b2m
            b.vy -= dy * b2m
            b.vz -= dz * b2m
            b2.vx += dx * bm
            b2.vy += dy * bm
            b2.vz += dz * bm
    for b in bodies:
        b.x += dt * b.vx
        b.y += dt * b.vy
        b.z += dt * b.vz


def weigh(bodies):
    none = 0
    for b in bodies:
        if b.charge == 0.0:
            none += 1
        b.spin += 0.25
    return none


def energy(bodies):
    e = 0.0
    n = len(bodies)
    for i in range(n):
        b = bodies[i]
        e += 0.5 * b.mass * (b.vx * b.vx + b.vy * b.vy + b.vz * b.vz)
        for j in range(i + 1, n):
            b2 = bodies[j]
            dx = b.x - b2.x
            dy = b.y - b2.y
            dz = b.z - b2.z
            e -= (b.mass * b2.mass) / math.sqrt(dx * dx + dy * dy + dz * dz)
    return e


sun = Planet(0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 40.0)
moon = Planet(4.0, -1.0, 0.5, 0.0, 0.5, 0.0, 0.25)
made = Planet(-3.0, 2.0, -0.25, 0.125, -0.5, 0.0625, 0.5)
heavy = Planet(6.0, 3.0, -1.0, -0.25, 0.375, 0.0, 1.0)
late = Planet(-5.0, -4.0, 1.5, 0.25, 0.125 if WITH_EVAL else 1.0, -0.125, 0.75)
bodies = [sun, moon, made, heavy, late]
heavy.mass = 2
if WITH_EVAL:
    print(f"{float(heavy.mass):.1f}")
    # The BindingRef writes go into the declared fields, as Doubles.
    late.charge = 3.0
    made.spin = 2.0
    print(f"{late.charge} {made.spin}")
print(f"{energy(bodies):.12f}")
uncharged = 0
for s in range(1, 601):
    advance(bodies, 0.01)
    if WITH_EVAL:
        uncharged += weigh(bodies)
    if s == 200 and WITH_EVAL:
        late.vy = 1
        made.z = -1
        print(f"{late.vy:.3f} {made.z:.3f}")
print(f"{energy(bodies):.12f}")
for b in bodies:
    print(f"{b.x:.12f} {b.y:.12f} {b.z:.12f} {b.vx:.12f} {b.vy:.12f} {b.vz:.12f} {b.mass:.3f}")
if WITH_EVAL:
    print(uncharged)
    for b in bodies:
        print(f"{b.charge} {b.spin}")
print(3)
