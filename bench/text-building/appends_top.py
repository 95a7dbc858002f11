# The yardstick of appends_top.zv (a module-level str, which python3 copies at every append).
s = ""
for i in range(20000):
    s += "ab"
print(len(s))
