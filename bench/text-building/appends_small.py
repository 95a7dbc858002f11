# The yardstick of appends_small.zv.
def build(n):
    s = ""
    i = 0
    while i < n:
        s += "ab"
        i += 1
    return s

print(len(build(20000)))
