#!/usr/bin/env python3
"""Expected output of my-gauges.zv: the same classes in python, a call of
Dial.get or Dial.set where the script goes through super."""
class Dial:
    def __init__(s): s._level = 4; s.writes = 0
    def get(s): return s._level
    def set(s, v): s.writes += 1; s._level = v
class Meter(Dial):
    def __init__(s, start):
        Dial.__init__(s)
        # a constructor's own assignment stores through its class's setter;
        # the read is the object's own getter
        Dial.set(s, start)
        Dial.set(s, s.get() + 1)
    def twice(s): return s.get() + s.get()
class Amplified(Meter):
    def __init__(s): Meter.__init__(s, 10)
    def get(s): return Dial.get(s) * 100
    def set(s, v): Dial.set(s, v // 100)
    def nudge(s):
        Dial.set(s, Dial.get(s) + 1)
        Dial.set(s, Dial.get(s) + 5)
fresh = Meter(0)
fresh._level = 4
print(fresh.get(), fresh.twice(), fresh.writes)
m = Meter(2)
print(m.get(), m.writes, m._level)
m.set(7); m.set(m.get() + 1); m.set(m.get() * 2)
print(m.get(), m.twice(), m.writes, m._level)
a = Amplified()
print(a.get(), a._level, a.writes)
a.nudge()
print(a.get(), a._level, a.writes)
a.set(2500)
print(a.get(), a._level)
for g in [Meter(1), Amplified()]:
    g.set(g.get() + 300); g.set(g.get() + 1)
    print(g.get())
a.set(900)
print(a.get(), a._level, a.writes)
