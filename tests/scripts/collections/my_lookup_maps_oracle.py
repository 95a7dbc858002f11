#!/usr/bin/env python3
"""Writes my-lookup-maps.out: every read of a map whose class declares its
own _tryGet gives what that lookup gives (a key it refuses is missing), a
map class without one reads its stored entries; a missing key raises
KeyException "Key not found: " + the key as a collection shows it (a text
quoted). get(k, default) gives the default for a missing key."""


class Missing(Exception):
    pass


def shown_key(k):
    return '"%s"' % k if isinstance(k, str) else str(k)


def shown(v):
    return repr(v) if isinstance(v, float) else str(v)


def read(lookup, k):
    found, value = lookup(k)
    if not found:
        raise Missing("Key not found: " + shown_key(k))
    return value


def read_or(lookup, k, otherwise):
    found, value = lookup(k)
    return value if found else otherwise


def stored(entries):
    return lambda k: (k in entries, entries.get(k))


def defaults(k):  # Defaults, holding a = 1
    return True, {"a": 1}.get(k, len(k) * 100)


def raw(lookup, k, otherwise):
    try:
        return shown(read(lookup, k)) + "/" + shown(read_or(lookup, k, otherwise))
    except Missing as e:
        return str(e)


def counts(lookup, k):
    try:
        return "/".join(shown(x) for x in (read(lookup, k), read(lookup, k), read_or(lookup, k, -1)))
    except Missing as e:
        return str(e)


out = []
kept = stored({"a": 2})
for k in ["a", "abc"]:
    out.append(" ".join([shown(read(defaults, k)), shown(read(defaults, k)), counts(defaults, k), raw(defaults, k, -1),
                         counts(kept, k), raw(kept, k, -1)]))
squares = lambda n: (n >= 0, n * n)
for n in [3, 5, -2]:
    try:
        out.append(" ".join([shown(read(squares, n))] * 2 + [shown(read_or(squares, n, 0)), raw(squares, n, 0)]))
    except Missing as e:
        out.append(" ".join([str(e), shown(read_or(squares, n, 0)), raw(squares, n, 0)]))
names = lambda k: (k != "none", "<" + k + ">")
for k in ["x", "yy", "none"]:
    try:
        out.append(" ".join([read(names, k)] * 3 + [raw(names, k, "?")]))
    except Missing as e:
        out.append(" ".join([str(e), read_or(names, k, "?"), raw(names, k, "?")]))
fallback = lambda k: (True, {"p": 2.25}.get(k, 0.5))
out.append(" ".join([shown(read(fallback, "p")), shown(read(fallback, "q")), shown(read(fallback, "q")),
                     raw(fallback, "q", 0.0)]))
out.append(" ".join(shown(x) for x in (read(defaults, "abc"), read(defaults, "a"), read(squares, 6))))
print("\n".join(out))
