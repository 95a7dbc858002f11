# Oracle for my-array-args.zv: the same sums, joins and choices in Python.
out = [sum([1, 2, 3]), max([5, 9000000000, 7]), "-".join(["a", "b", "c"]), "+".join(["x", "y"]),
       "list 2", "array 3", sum([1, 2]) + sum([3]) + sum([]), sum([10, 20]), sum([10, 20]) + sum([1, 2, 3]),
       len([1.5, 2.5]), sum([])]
# h([1, 2]): the Double[] overload comes first and takes Int elements.
out.append("double " + repr(1 / 4.0))
out.append("double " + repr(6.5 / 4.0))
print("\n".join(str(v) for v in out))
