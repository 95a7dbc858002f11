# The python twin of untyped-parameters.zv: the values keep their 64 bits.
b = lambda v: "true" if v else "false"
print(b(3000000000 + 1 > 3000000000), b(2 + 1 > 3000000000), b(-3000000000 < 0), b(1 < 0))
print(6000000000, 6, "6000000000 6000000000", "6 6")
print("4500000000 9000000000", "3 6")
