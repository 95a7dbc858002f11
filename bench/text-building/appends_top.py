# The yardstick of appends_top.zv (a module-level str).
s = ""
i = 0
while i < 1000000:
    s += "ab"
    i += 1
print(len(s))
