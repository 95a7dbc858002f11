# The expected output of lambda_collections.zv.
stock = {"tea": 4, "cake": 0}
known = {"tea", "jam"}
sizes = [3, 1, 3, 2]
fixed = [7, 8]
b = lambda v: "true" if v else "false"
last = lambda xs, v: len(xs) - 1 - xs[::-1].index(v) if v in xs else -1
first = lambda xs, v: xs.index(v) if v in xs else -1
o = [str(stock["tea"] + stock["cake"]),
     "[%s, %s]" % (b("tea" in stock), b("jam" in stock)),
     "[%s, %s]" % (b("jam" in known), b("cake" in known)),
     "[%s, %s]" % (b(2 in sizes), b(5 in sizes)),
     "[%s, %s]" % (b(8 in fixed), b(9 in fixed)),
     "[%s, %s]" % (b("cake" in "teacake"), b("pie" in "teacake")),
     "[%d, %d]" % (sizes.count(3), sizes.count(9)),
     "[%d, %d, %d]" % (first(sizes, 3), last(sizes, 3), first(sizes, 9)),
     str({"a": 1, "b": 2}["b"] * 10)]
print("\n".join(o))
