"""What the twins of class scenes (classscene.py) call where Zolv's rules
for objects are not python's: the structural equality that `==` of two
objects without `operator ==` and the searches of lists use, keys and set
members compared by the class's own `operator ==`, casts that raise
ClassCastException."""
from zolvtwin import ZObject, ClassCastException, Unmodelled


def zdeq(a, b):
    """Structural equality: the same object; texts, numbers and Booleans by
    value; lists element by element; objects of one class field by field."""
    if a is b:
        return True
    if a is None or b is None:
        return False
    if isinstance(a, ZObject) or isinstance(b, ZObject):
        if not (isinstance(a, ZObject) and isinstance(b, ZObject)) or type(a).__name__ != type(b).__name__:
            return False
        fa, fb = vars(a), vars(b)
        if not fa or set(fa) != set(fb):
            return False
        return all(zdeq(fa[n], fb[n]) for n in fa)
    if isinstance(a, list) and isinstance(b, list):
        return len(a) == len(b) and all(zdeq(x, y) for x, y in zip(a, b))
    if isinstance(a, dict) or isinstance(b, dict):
        raise Unmodelled("structural equality of maps")
    if isinstance(a, bool) != isinstance(b, bool):
        return False
    return a == b


def zeq(a, b):
    """`==` of two objects: the left one's operator == when its class has one, else structural."""
    if a is None or b is None:
        return a is b
    if hasattr(a, "op_eq"):
        return a.op_eq(b)
    return zdeq(a, b)


def zl_in(xs, v):
    return any(zdeq(v, x) for x in xs)


def zl_index(xs, v):
    for i, x in enumerate(xs):
        if zdeq(v, x):
            return i
    return -1


def zl_count(xs, v):
    return sum(1 for x in xs if zdeq(v, x))


def zl_remove(xs, v):
    for i, x in enumerate(xs):
        if zdeq(x, v):
            del xs[i]
            return True
    return False


class ZKeyed:
    """A HashMap or HashSet of objects: keys found by their operator ==."""

    def __init__(self):
        self.pairs = []

    def find(self, k):
        for i, (q, _) in enumerate(self.pairs):
            if zeq(q, k):
                return i
        return -1

    def put(self, k, v=None):
        i = self.find(k)
        if i < 0:
            self.pairs.append([k, v])
            return True
        self.pairs[i][1] = v
        return False

    def get(self, k, default):
        i = self.find(k)
        return default if i < 0 else self.pairs[i][1]

    def has(self, k):
        return self.find(k) >= 0

    def remove(self, k):
        i = self.find(k)
        if i >= 0:
            del self.pairs[i]
        return i >= 0

    def size(self):
        return len(self.pairs)


def zcast(o, cls):
    if o is not None and not isinstance(o, cls):
        raise ClassCastException("Invalid cast: %s -> %s" % (type(o).__name__, cls.__name__))
    return o


def zis(o, cls):
    return isinstance(o, cls)
