#!/usr/bin/env python3
"""Expected output of my-payroll.zv: the same classes in python, each super
call the method of the class above."""
class Person:
    def pay(s): return 10
    def bonus(s, pc): return s.pay() * pc // 100
class Worker(Person): pass
class Manager(Worker):
    def __init__(s, r): s.r = r
    def pay(s): return Person.pay(s) * s.r
    def bonus(s, pc): return Person.bonus(s, pc) + 1
class Director(Manager):
    def __init__(s): Manager.__init__(s, 5)
    def pay(s): return Manager.pay(s) + 1000
staff = [Worker(), Manager(3), Director()]
total = 0
for p in staff:
    total += p.pay()
    print(p.pay(), p.bonus(50))
print(total)
m = Manager(4)
print(m.pay(), m.bonus(200))
d = Director()
print(d.pay(), d.bonus(10))
print(20, 20)
