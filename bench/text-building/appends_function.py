# The yardstick of appends_function.zv: the same appends to a str local.
def build(n):
    s = ""
    for i in range(n):
        s += "ab"
    return s

print(len(build(1000000)))
