# The yardstick of appends_small.zv.
def build(n):
    s = ""
    for i in range(n):
        s += "ab"
    return s

print(len(build(20000)))
