# The yardstick of builder.zv: the pieces in a list, then "".join.
def build(n):
    parts = []
    i = 0
    while i < n:
        parts.append("ab")
        i += 1
    return "".join(parts)

print(len(build(1000000)))
