# The expected output of map_int_values.zv.
def wrap(v):
    return (v + 2**31) % 2**32 - 2**31
def rl(xs):
    return "[" + ", ".join(str(x) for x in xs) + "]"
def rs(xs):
    return "[" + ", ".join('"' + x + '"' for x in xs) + "]"
bounds = [0, 1, -1, 255, 256, 32767, 32768, 65535, 65536, 65537, -65535, -65536, -65537, 131072, 2147483647, -2147483648]
byName = {}
byValue = {}
for i, v in enumerate(bounds):
    byName["v" + str(i)] = v
    byValue[v] = i
print(len(byName)); print(len(byValue))
for k in sorted(byName):
    v = byName[k]
    print(k, v, byValue[v], byName.get(k, 7), "<" + str(v) + ">")
print(65536); print(-1)
print(rl(sorted(byName.values())))
print(rl(sorted(byValue.keys())))
print("[" + ", ".join("(%d, %d)" % kv for kv in sorted(byValue.items())) + "]")
print(sum(byName.values()))
print(sum(byName.values()))
for probe in [65535, 65536, 65537, 65538, -65536, 0, 2147483647, -2147483648, 3]:
    print(probe, "true" if probe in byValue else "false")
print("true"); print("false")
copy = dict(byName)
print("true")
copy["v8"] = wrap(copy["v8"] + 1)
copy["v9"] = wrap(copy["v9"] - 2)
print("false")
print(copy["v8"], byName["v8"])
print(copy["v9"], byName["v9"])
steps = {"up": 65534, "down": 65538, "neg": -65534}
for n in range(4):
    steps["up"] += 1; steps["down"] -= 1; steps["neg"] -= 1
    print(steps["up"], steps["down"], steps["neg"])
print(wrap(2147483647 + 1), wrap(-2147483648 - 1))
wide = {"a": 65536, "b": 2147483648, "c": -2147483649, "d": 0}
wide["a"] *= 65536
wide["d"] += 65537
for k in "abcd":
    print(k, wide[k], "true", "true")
print(9000000000)
print('{"x": 65536}')
print('{65537: -65537}')
print(byValue[65536] + byValue[65537] + byValue[-65537])
