#!/usr/bin/env python3
"""Writes my-meter-limits.out: a text joined to a missing one reads the
missing one as no text; rows keep the order of their ids."""

meters = [(1, "gas", "m3"), (2, "heat", None), (3, None, "kWh"), (4, None, None)]


def join(*parts):
    return "".join(p if p is not None else "" for p in parts)


def text(v):
    return '"%s"' % v


labels = [text(join(label, "/", unit)) for _, label, unit in meters]
out = ["[" + ", ".join(labels) + "]"] * 2
out.append("[" + ", ".join("(%d, %s, %s)" % (i, text(join(l, "/", u)), text(join(u, l))) for i, l, u in meters) + "]")
out.append("[" + ", ".join("(%d, %s)" % (i, text(join("#", u))) for i, _, u in meters if join("#", u) != "#") + "]")
print("\n".join(out))
