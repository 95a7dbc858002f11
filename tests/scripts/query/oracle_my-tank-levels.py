# Oracle for my-tank-levels.zv: the left join's missing gauge reads None in
# every member, arithmetic on None is None, and "is null" / "== null" ask
# whether the value is None; a NaN is a number. An ordering with None is
# unknown, so its pair does not join, also under not.
import math

tanks = [(1, 1.0), (2, 5.0), (3, math.nan)]
gauges = [(10, 1, 2.0, "east"), (20, 2, math.nan, None)]
rows = []
for t in tanks:
    matched = [g for g in gauges if g[1] == t[0]]
    rows += [(t, g) for g in matched] or [(t, (None, None, None, None))]


def arith(f, *operands):
    return None if any(v is None for v in operands) else f(*operands)


def ids(test):
    return "[" + ", ".join(str(t[0]) for t, g in rows if test(t, g)) + "]"


def grouped(test):
    kept = [(t, g) for t, g in rows if test(t, g)]
    keys = []
    for t, _ in kept:
        if t[0] not in keys:
            keys.append(t[0])
    return "[" + ", ".join("(%d, %d)" % (k, sum(1 for t, g in kept if t[0] == k and g[0] is not None))
                           for k in keys) + "]"


print("no reading: " + ids(lambda t, g: arith(lambda a: a + 1.0, g[2]) is None))
print("a reading: " + ids(lambda t, g: arith(lambda a: a * 2.0, g[2]) is not None))
print("no gauge id: " + ids(lambda t, g: arith(lambda a: a + 1, g[0]) is None))
print("a gauge id: " + ids(lambda t, g: arith(lambda a, b: a - b, g[0], t[0]) is not None))
print("not without a reading: " + ids(lambda t, g: not (arith(lambda a: -a, g[2]) is None)))
print("no reading or the first: " + ids(lambda t, g: arith(lambda a, b: a - b, g[2], t[1]) is None or t[0] == 1))
print("no reading beside an exists: " + ids(lambda t, g: arith(lambda a: a + 1.0, g[2]) is None))
print("no gauge, grouped: " + grouped(lambda t, g: arith(lambda a: a * 2, g[0]) is None))
print("a reading, grouped: " + grouped(lambda t, g: arith(lambda a: a / 2.0, g[2]) is not None))
print("labelled before m: [" + ", ".join("(%d, %d)" % (t[0], g[0]) for t in tanks for g in gauges
                                         if g[3] is not None and g[3] < "m") + "]")
print("labelled before m, left: [" + ", ".join(
    "(%d, %d)" % (t[0], sum(1 for g in gauges if g[3] is not None and not g[3] >= "m" and g[1] == t[0]))
    for t in tanks) + "]")
# 10 * 2**62 is beyond a Long: the product of a gauge's id raises.
print("scaled id raised ZQL signed arithmetic overflow")
