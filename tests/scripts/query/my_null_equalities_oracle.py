#!/usr/bin/env python3
"""Writes my-null-equalities.out: Python's == and != on None are the
language's (None equals None and nothing else); a row is kept when its
condition is true; groups keep the order of their first rows, ties of an
ordering keep their order."""

towns = [(1, "Lima", None), (2, None, None), (3, "Oslo", "Oslo"), (4, None, "Rome"), (5, "Kyiv", None)]


def py(v):
    if isinstance(v, bool) or v is None:
        return {True: "true", False: "false", None: "null"}[v]
    return '"%s"' % v if isinstance(v, str) else str(v)


def ids(rows):
    return "[" + ", ".join(str(r[0]) for r in rows) + "]"


def tup(values):
    return "(" + ", ".join(py(v) for v in values) + ")"


out = []
for title, keep in [("== null", lambda t: t[1] == None),
                    ("!= null", lambda t: t[1] != None),
                    ("member == member", lambda t: t[1] == t[2]),
                    ("not member == member", lambda t: not (t[1] == t[2]))]:
    rows = [t for t in towns if keep(t)]
    out += [title, ids(rows), ids(rows)]
out += ["subquery keys", ids([t for t in towns if any(u[2] == t[1] and u[0] != t[0] for u in towns)])]
groups = {}
for t in towns:
    groups.setdefault((t[1] == None, t[2] != None), []).append(t)
keys = sorted(groups, key=lambda k: -len(groups[k]))
out += ["group keys", "[" + ", ".join(tup(k + (len(groups[k]),)) for k in keys) + "]"]
groups = {}
for t in towns:
    groups.setdefault(t[2], []).append(t)
kept = []
for k, rows in groups.items():
    names = [r[1] for r in rows if r[1] is not None]
    if (max(names) if names else None) == None:
        kept.append((k, len(rows)))
out += ["having", "[" + ", ".join(tup(k) for k in kept) + "]"]
print("\n".join(out))
