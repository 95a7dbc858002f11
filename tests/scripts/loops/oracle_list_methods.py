# The expected output of list_methods.zv.
def show(xs):
    return "[" + ", ".join(str(x) for x in xs) + "]"
o = []
xs = [i * 7 % 5 for i in range(1, 6)]
xs.insert(0, 9)
o.append(show(xs))
for x in list(xs):
    if x > 3:
        xs.append(x)
o.append(show(xs))
o.append(str(xs.count(4)))
o.append(show(sorted(xs)))
o.append(show(xs))
xs.sort()
o.append(show(xs))
o.append(show(sorted([2.5, -1.0, 0.5])))
words = sorted(["pear", "apple", "fig"])
o.append(" < ".join(words))
o.append(str(words.count("fig")))
o += ["3", "4", "p", "q", str(["p", "q"].count("q")), "+".join(["p", "q"]), "5", "6", "7"]
print("\n".join(o))
