# The expected output of for_collections.zv.
o = []
for c in "añb€":
    o.append(c)
o += ["x", "yy"]
for n in [3, 1, 2]:
    if n == 1:
        continue
    o.append(str(n * 10))
o += ["1.5", "2.5", "true", "false", "1", "two", "3.5", "k", "7"]
for n, s in [(1, "one"), (2, "two"), (3, "three")]:
    if n == 3:
        break
    o.append(s)
o.append("42")
for row in [[1, 2], [3, 4]]:
    for cell in row:
        if cell == 2:
            continue
        if cell == 4:
            break
        o.append(str(cell))
o += [str(len(x)) for x in ["añb€", (1, 2, 3), {1, 2}, {"a": 1, "b": 2, "c": 3}, [5, 6], ""]]
print("\n".join(o))
