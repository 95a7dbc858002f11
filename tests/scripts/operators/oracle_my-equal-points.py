# The expected output of my-equal-points.zv: two Points (a Pixel is one) are
# equal when their x is; a Point and anything else (a text, a number, a
# Square, null) are not; != is always the negation of ==.


class Point:
    def __init__(self, x, y):
        self.x, self.y = x, y


def eq(a, b):
    if isinstance(a, Point) and isinstance(b, Point):
        return a.x == b.x
    return False


def yn(b):
    return "T" if b else "F"


def four(o, p):
    return yn(eq(o, p)) + yn(not eq(o, p)) + yn(eq(p, o)) + yn(not eq(p, o))


p = Point(1, 1)
items = [Point(1, 2), Point(2, 1), Point(1, 9), Point(3, 9), "s", 7, ("square", 1)]
for it in items:
    print(yn(eq(it, p)) + yn(not eq(it, p)) + " " + four(it, p))
print(four(None, p))
for s in [Point(1, 5), Point(4, 1), ("square", 1)]:
    print(four(s, p))
q = Point(1, 2)
print(yn(eq(p, q)) + yn(not eq(p, q)) + yn(not eq(q, p)) + yn(not eq(p, Point(3, 1))))
print(yn(not eq(q, p)))
print(yn(not eq(p, q)) + yn(not eq(p, Point(2, 2))))
