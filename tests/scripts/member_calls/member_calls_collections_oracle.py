#!/usr/bin/env python3
"""Prints what member_calls_collections.zv must print, computed by Python's
own lists, dicts and sets (the Zolv list's rendering: "[a, b]" with strings
quoted)."""


def show(values):
    return "[" + ", ".join('"%s"' % v if isinstance(v, str) else str(v) for v in values) + "]"


def last_index(values, x):
    return len(values) - 1 - values[::-1].index(x) if x in values else -1


def remove(values, x):
    if x in values:
        values.remove(x)
        return "true"
    return "false"


def buffered(flag):
    xs = [3, 1, 4, 1, 5]
    if flag:
        xs.reverse()
    print(xs[0])
    print(xs.index(1))
    print(xs.index(1, 2))
    print(last_index(xs, 1))
    del xs[0]
    xs.insert(1, 9)
    print(show(xs))
    print(remove(xs, 4))
    print(remove(xs, 42))
    for i in range(2):
        xs.insert(0, i)
    print(show(xs))
    print(show(xs[::-1]))
    print(0)


buffered(True)
buffered(False)
print(last_index([1.5, 2.5, 1.5], 1.5))
ys = [10, 20] + [1, 2]
ys.insert(1, 5)
print(show(ys))
print(ys.index(2))
letters = ["p", "q", "r", "q"]
print(letters.index("q"))
print(last_index(letters, "q"))
names = list(letters)
print(remove(names, "p"))
print(show(names))
print(last_index([7, 8, 7], 7))
ll = [1, 2]
ll.insert(0, 3)
print(ll.index(2))
print(len(ll))
m = {"x": 1, "y": 2}
print(str(2 in m.values()).lower())
print(str(m.pop("x", None) is not None).lower())
print(str(m.pop("z", None) is not None).lower())
print(len(m))
print("true")
print(1)
s = {3, 4}
print(1)
s.discard(3)
print("true")
print(len(s))
print(0)
a = [0, 0, 0]
print(a.index(0))
print(last_index(a, 0))
print(a.count(0))
print("-".join(map(str, a)))
print(len(a))
im = [3, 2, 1, 3]
print(im.index(1))
print(last_index(im, 3))
print("i:" + show(sorted(im)))  # an immutable list renders with "i:"
print(len(im))
print(3)
print('(1, "a", 2.5)')
