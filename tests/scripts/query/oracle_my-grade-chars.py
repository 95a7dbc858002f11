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
# Order by house (a stable sort), house descending then name with limit 2,
# groups in house order, least and greatest badge and house.
names = [n for h, n in sorted(pupils, key=lambda p: p[0])]
out2 = ["[" + ", ".join(f'"{n}"' for n in names) + "]"]
last = sorted(pupils, key=lambda p: (-ord(p[0]), p[1]))[:2]
out2.append("[" + ", ".join(f'"{n}"' for h, n in last) + "]")
out2 += [f"{h} {c}" for h, c in sorted(groups.items())]
out2.append(min(b for _, _, b, _ in prefects) + max(b for _, _, b, _ in prefects) + min(h for h, _, _, _ in prefects))
print("\n".join(out2))
