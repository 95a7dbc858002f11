# The yardstick of appends_function.zv: the same appends to a str local.
def build(n):
    s = ""
    i = 0
    while i < n:
        s += "ab"
        i += 1
    return s

print(len(build(1000000)))
