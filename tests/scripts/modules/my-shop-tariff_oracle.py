# The python twin of my-shop-tariff.zv with its Tariff.zv and Catalog.zv:
# the definitions run in file order; the print, the match and the indexed
# assignment of Tariff.zv do not.
PRICES = [250, 1200, 75]
SHELVES = 4
RATES = [5, 10, 20]
PREFIX = "EU-" + "VAT"
LIMIT = max(3, 4)
TOP = RATES[2] * LIMIT
ZONES = {"north": 2, "south": 3}
MADE = []

class Tariff:
    def __init__(self, name, level):
        self.name, self.level = name, level
        MADE.append(name)
    def rate(self): return RATES[self.level]
    def label(self): return PREFIX + "/" + self.name + "/" + str(LIMIT)

STANDARD = Tariff("standard", 1)
BASE = PRICES[1] + SHELVES
FLOOR, CEILING = [2, 40]
STEPS = 1
STEPS += 10
STEPS *= 3
TRIPLE = lambda x: x * 3
COUNT = 0
STEPS = STEPS + 1000
FIRST = RATES[0] + LIMIT

def standardRate(): return STANDARD.rate()

def bump():
    global COUNT
    COUNT += 1
    return COUNT

reduced = Tariff("reduced", 0)
print(reduced.rate(), standardRate(), Tariff("luxury", 2).rate())
print(reduced.label())
print(FIRST)
print(ZONES["north"] * TOP, ZONES["south"] * TOP, CEILING - FLOOR)
print(BASE, STEPS, TRIPLE(7), STANDARD.label(), len(MADE))
print(bump(), bump(), bump())
