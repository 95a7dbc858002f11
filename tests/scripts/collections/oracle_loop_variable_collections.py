# The expected output of loop_variable_collections.zv.
total = sum([n, n * n][1] for n in [3, 4])
sums = sum([p][0] for p in {"tea": 2.5, "cake": 4.0}.values())
lengths = sum({w: len(w)}[w] for w in ["ab", "cde"])
steps = -sum([k, v][1] for k, v in [(1, 10), (2, 20)])
print("\n".join([str(total), str(sums), str(lengths), str(steps)]))
