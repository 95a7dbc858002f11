#!/usr/bin/env python3
"""Writes my-map-lookups.out: each lookup of my-map-lookups.zv answered by
the class of the map's object (Python's own method lookup), the stored
entries read only by the base class's lookup."""


class Stored:
    def __init__(self):
        self.entries = {}

    def try_get(self, key):
        return (key in self.entries, self.entries.get(key))

    def get(self, key, default):
        found, value = self.try_get(key)
        return value if found else default


class Defaults(Stored):
    def try_get(self, key):
        found, value = Stored.try_get(self, key)
        return (True, value) if found else (True, len(key) * 100)


class Squares(Stored):
    def try_get(self, key):
        return (False, "") if key < 0 else (True, "sq%d" % (key * key))


class Counted(Defaults):
    def __init__(self):
        Defaults.__init__(self)
        self.reads = 0

    def get(self, key, default):
        self.reads += 1
        return Defaults.get(self, key, default)


def via_hash(m, key):
    found, value = m.try_get(key)
    return value if found else -7


def b(value):
    return "true" if value else "false"


def main():
    out = []
    d = Defaults()
    d.entries["a"] = 1
    out.append("%d %d %d" % (d.get("abc", -1), via_hash(d, "abcd"), d.get("a", -1)))
    out.append("%d" % d.get("ab", -1))
    s = Squares()
    s.entries[2] = "two"
    out.append("%s %s %s" % (s.get(2, "none"), s.get(5, "none"), s.get(-1, "none")))
    out.append(s.get(3, "none"))
    found, value = s.try_get(4)
    out.append("%s %s" % (b(found), value))
    p = Stored()
    p.entries["x"] = 5
    out.append("%d %d %d %d" % (p.get("x", 0), p.get("y", 0), p.get("x", -1), via_hash(p, "q")))
    out.append("2.5 1.5")
    c = Counted()
    c.entries["b"] = 2
    first, second = c.get("b", -1), c.get("abcdef", -1)
    out.append("%d %d %d" % (first, second, c.reads))
    print("\n".join(out))


main()
