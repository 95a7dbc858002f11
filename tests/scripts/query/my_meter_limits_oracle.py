#!/usr/bin/env python3
"""Writes my-meter-limits.out: a text joined to a missing one reads the
missing one as no text; rows keep the order of their ids. Inside a query a
Long or ULong result must lie in its 64-bit range and an unsigned one must
not fall below 0, else the query raises; an Int wraps to 32 bits, and outside
a query every integer type wraps to its width."""

meters = [(1, "gas", "m3"), (2, "heat", None), (3, None, "kWh"), (4, None, None)]


def join(*parts):
    return "".join(p if p is not None else "" for p in parts)


def text(v):
    return '"%s"' % v


labels = [text(join(label, "/", unit)) for _, label, unit in meters]
out = ["[" + ", ".join(labels) + "]"] * 2
out.append("[" + ", ".join("(%d, %s, %s)" % (i, text(join(l, "/", u)), text(join(u, l))) for i, l, u in meters) + "]")
out.append("[" + ", ".join("(%d, %s)" % (i, text(join("#", u))) for i, _, u in meters if join("#", u) != "#") + "]")

SIGNED = "ZQL signed arithmetic overflow"
UNSIGNED = "ZQL unsigned arithmetic overflow"
RANGE = {"Long": (-2**63, 2**63 - 1), "ULong": (0, 2**64 - 1), "UInt": (0, 2**64 - 1)}


def in_query(kind, value):
    """The value a query gives, or the message it raises."""
    if kind == "Int":
        return ((value + 2**31) % 2**32) - 2**31
    low, high = RANGE[kind]
    if not low <= value <= high:
        return UnsignedOverflow() if kind.startswith("U") else SignedOverflow()
    return value % 2**32 if kind == "UInt" else value


class SignedOverflow(Exception):
    message = SIGNED


class UnsignedOverflow(Exception):
    message = UNSIGNED


def wrap(kind, value):
    bits = 32 if kind in ("Int", "UInt") else 64
    value %= 2**bits
    return value - 2**bits if not kind.startswith("U") and value >= 2**(bits - 1) else value


reading, total, count, small = 2**62, 2**63, 3, 2**31 - 1
fits = [in_query("Long", reading + (reading - 1)), in_query("ULong", total + (total - 1)),
        in_query("UInt", count - 3), in_query("Int", small + 1), in_query("Long", reading * -2)]
assert not any(isinstance(v, Exception) for v in fits)
out += ["[(" + ", ".join(str(v) for v in fits) + ")]"] * 3
for label, kind, value in [("plain +", "Long", reading + reading), ("beside +", "Long", reading + reading),
                           ("grouped +", "Long", reading + reading), ("plain where *", "Long", reading * 2),
                           ("beside where *", "Long", reading * 2), ("plain ULong *", "ULong", total * 2),
                           ("grouped ULong *", "ULong", total * 2), ("plain UInt -", "UInt", count - 4),
                           ("grouped UInt -", "UInt", count - 4)]:
    result = in_query(kind, value)
    assert isinstance(result, Exception)
    out.append(label + ": " + result.message)
out.append(" ".join(str(v) for v in [wrap("Long", reading + reading), wrap("Long", reading + reading),
                                      wrap("UInt", count - 4), wrap("ULong", total * 2)]))
print("\n".join(out))
