# The python twin of generic-method-lambdas.zv: texts inside printed lists
# are quoted, Booleans print as true and false, Doubles as the shortest text.
def show(v):
    if isinstance(v, bool): return "true" if v else "false"
    if isinstance(v, str): return '"' + v + '"'
    return str(v)
def lst(xs): return "[" + ", ".join(show(x) for x in xs) + "]"
numbers = [2, 3]
print("untyped", lst([n * n for n in numbers]))
print("typed", lst(["v" + str(n) for n in numbers]))
print("explicit", lst([n * 3000000000 for n in numbers]))
print("chained", lst([len(("ab" * n).upper()) for n in numbers]))
print("function", lst([n / 2 for n in numbers]))
print("fold", 10 + sum(numbers), "".join(str(n) for n in numbers))
print("Long", lst([3000000000 * 2]), lst([3000000000 > 2147483647]))
print("Double", lst([1.5 * 2]), lst([1.5 / 4]))
words = ["a", "bc"]
print("String", lst([w.upper() for w in words]), lst([len(w) for w in words]))
print("functions", lst([1, 4]), lst(["a!", "bc!"]))
print("functions typed", lst([False, True]), 6)
print("functions Long", lst([6000000000]), 4 / 8)
