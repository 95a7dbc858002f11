# The python twin of list-reassign-reads.zv and list-reassign-main.zv:
# python3 oracle_list_reassign.py [main]
import sys
KINDS = [[1, 2, 3], [1, 2, 3], [2.5, 1.5], [True, False], ["b", "a"]]
EXTRA = [[4], [4], [3.5], [True], ["c"]]
FORMS = [lambda c, e: c + e, lambda c, e: c + c, lambda c, e: e + c, lambda c, e: c * 2, lambda c, e: c * 1,
         lambda c, e: c * 0, lambda c, e: 2 * c, lambda c, e: sorted(c), lambda c, e: c[::-1],
         lambda c, e: c[1:], lambda c, e: c[:-1], lambda c, e: [x for x in c], lambda c, e: c + [c[0]]]
def show(v):
    if isinstance(v, bool): return "true" if v else "false"
    if isinstance(v, str): return '"' + v + '"'
    if isinstance(v, list): return "[" + ", ".join(show(x) for x in v) + "]"
    return str(v)
def out(*values): print(" ".join(v if isinstance(v, str) else show(v) for v in values))
if sys.argv[1:] == ["main"]:
    for xs, e in zip(KINDS, EXTRA):
        for f in FORMS:
            c = f(list(xs), e)
            out(c, len(c))
    out([1, 1])
    sys.exit()
for xs, e in zip(KINDS, EXTRA):
    for f in FORMS:
        c = f(list(xs), e)
        out(c, len(c))
    c = list(xs) * 1
    c[1] = c[0]
    out(c, c[-1])
    out(list(xs) + e)
    c = list(xs)
    for i in range(3): c = c + c
    out(len(c), c[-1])
    c = list(xs)
    while len(c) < 10: c = c * 2
    out(len(c), c[0])
for xs, e in zip(KINDS, EXTRA):
    c = list(xs) + e
    c = (c * 2)[::-1][1:]
    out(c, len(c))
