# Oracle for my-grade-chars.zv: the query rules over the same rows.
pupils = [("g", "Ann"), ("s", "Bob"), ("g", "Cid"), ("r", "Dee"), ("s", "Eve"), ("g", "Fay")]
prefects = [("h", "Gus", "x", 3), ("r", "Hal", "y", 5), ("h", "Ivy", "x", 7), ("h", "Jon", "z", 2)]
out = []
out += [f"{h} true" for h, _ in pupils]
out += [f"{n} {h}" for h, n in pupils if h != "s"]
groups = {}
for h, _ in pupils:
    groups[h] = groups.get(h, 0) + 1  # groups in the order each key first comes
out += [f"{h} {c}" for h, c in groups.items()]
sums = {}
for h, _, b, m in prefects:
    sums[(h, b)] = sums.get((h, b), 0) + m
out += [f"{h}{b} {s}" for (h, b), s in sums.items()]
out += [f"{n}-{fn}" for h, n in pupils for fh, fn, _, _ in prefects if fh == h]
print("\n".join(out))
