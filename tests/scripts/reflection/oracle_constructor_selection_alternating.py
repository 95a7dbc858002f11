# The expected output of constructor_selection_alternating.zv: the index of
# the constructor each argument list selects (two Ints: Left's second, Right's
# first; one Int: Right's Long one; two Doubles: Left's third) and its tag.
for k in [1, 2, 3]:
    print("1 left ints %d" % (k + 10))
    print("0 right ints %d" % (k - 10))
print("1 right long")
print("2 left doubles")
print("1 left ints 8")
print("0 right ints 0")
