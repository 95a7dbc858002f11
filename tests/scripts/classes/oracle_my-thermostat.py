#!/usr/bin/env python3
"""Expected output of my-thermostat.zv: the same thermostats as python
classes, each setter of the run-time class, each refusal an exception."""
class Err(Exception): pass
limit = 30
class Thermo:
    def __init__(s): s._level=0; s.writes=0
    def get(s): return s._level
    def set(s,v): s.writes+=1; s._level=v
class Safe(Thermo):
    def get(s): return s._level
    def set(s,v):
        if v > limit: raise Err("too hot: %d" % v)
        s.writes += 100; s._level = v
    def base_set(s,v): Thermo.set(s,v)
log=[]; steps=0
t=Safe(); d=Safe()
t.set(3); t.set(t.get()+1); t.set(t.get()+1); t.set(t.get()+2)
print(t.get(), t.writes, t._level)
t.set(29)
try:
    t.set(t.get()+1); steps+=1; t.set(t.get()+1); steps+=1
except Err as e: log.append("increment: "+str(e))
try:
    t.set(t.get()+5); steps+=1
except Err as e: log.append("compound: "+str(e))
try:
    t.set(99); steps+=1
except Err as e: log.append("assignment: "+str(e))
try:
    t.set(t.get()+1); steps+=1
except Err as e: log.append("method: "+str(e))
d.set(30)
try:
    d.set(31); steps+=1
except Err as e: log.append("interface: "+str(e))
try:
    d.set(d.get()+1); steps+=1
except Err as e: log.append("interface increment: "+str(e))
try:
    limit += 1
    if 41 > 40: raise Err("limit too high: 41")
    steps+=1
except Err as e: log.append("static: "+str(e))
s=Safe(); s.set(5)
# super.level++ : read through the base getter, write through the base setter
s.base_set(s._level+1)
print(s._level, s.writes)
for l in log: print(l)
print(t._level, t.writes, d.get(), steps, limit)
