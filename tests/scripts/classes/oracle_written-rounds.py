#!/usr/bin/env python3
"""Expected output of written-rounds.zv: the same bodies and rounds in IEEE
doubles. A field not written yet reads as 0, in JSON too; a compound
assignment writes it. A Body and a Quiet (a subclass) show their fields in
declaration order."""
import json

FIELDS = ("x", "v", "m", "hits")


class Body:
    def __init__(self, x, v, m, full, kind="Body"):
        self.kind = kind
        self.values = {"x": x, "m": m}
        if full:
            self.values["v"] = v
            self.values["hits"] = 0

    def get(self, name):
        return self.values.get(name, 0 if name == "hits" else 0.0)

    def add(self, name, amount):
        self.values[name] = self.get(name) + amount

    def text(self):
        return "{" + ",".join(f'"{k}":' + json.dumps(self.get(k)) for k in FIELDS) + "}"


def advance(bodies, dt):
    n = len(bodies)
    for i in range(n):
        b = bodies[i]
        for j in range(i + 1, n):
            b2 = bodies[j]
            d = b.get("x") - b2.get("x")
            f = dt * d
            b.add("v", -(f * b2.get("m")))
            b.add("hits", 1)
            b.add("x", f * 0.5)
            b2.add("v", f * b.get("m"))
            b2.add("hits", 2)
            b2.add("x", -(f * 0.25))


def show(bodies):
    for b in bodies:
        print(b.text())


def copy_of(body):
    made = Body(0.0, 0.0, 0.0, False)
    made.values = dict(body.values)
    return made


bodies = [Body(0.0, 1.0, 5.0, True), Body(2.0, -1.0, 3.0, False), Body(5.0, 0.0, 1.0, False, "Quiet"),
          Body(7.5, 0.5, 2.0, False), Body(9.0, 0.25, 4.0, False)]
bodies.append(copy_of(bodies[1]))
bodies.append(Body(11.0, 2.0, 1.0, True))
show(bodies)
advance(bodies, 0.01)
show(bodies)
for _ in range(30):
    advance(bodies, 0.01)
show(bodies)

half = []
for k in (1, 2):
    b = Body(k * 3.0, 0.0, 0.0, False)
    b.values = {"x": k * 3.0}
    half.append(b)
    print("half made")
for _ in range(4):
    n = len(half)
    for i in range(n):
        b = half[i]
        for j in range(i + 1, n):
            b2 = half[j]
            f = 0.5 * (b.get("x") - b2.get("x"))
            b.add("v", -f)
            b.add("hits", 1)
            b.add("m", 1.0)
            b2.add("v", f)
            b2.add("hits", 1)
            b2.add("m", 2.0)
show(half)
