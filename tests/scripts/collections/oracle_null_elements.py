# The python twin of null_elements.zv: None shows as null, strings in
# double quotes, as the list text of the script writes them.
def show(xs):
    return "[" + ", ".join("null" if x is None else '"%s"' % x if isinstance(x, str) else str(x) for x in xs) + "]"
def count(items): return sum(1 for x in items if x is not None)
print(show([4, None]))
xs = [1, None, 3]; print(show(xs)); print(len(xs)); print(show([1.5, None]))
print(len([1, None, 3]))
print(show([1, None, "a"]))
zs = ["rex", None]; print("true" if zs[1] is None else "false", zs[0])
ts = [None, "x", None]; print(show(ts))
print(count([1, None, 2, None]))
print(show([None, 2.5, "b"]))
print(show([x for x in ts if x is not None]))
