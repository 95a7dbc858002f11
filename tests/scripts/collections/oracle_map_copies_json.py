# The expected output of map_copies_json.zv. Maps cannot be set members or
# keys in python: their structural hash is modelled by a frozenset of items.
import copy, json
b = lambda v: "true" if v else "false"
def kinds(m, kind="Int"):
    return "".join("%s:%s:%s " % (k, kind if not isinstance(m[k], tuple) else m[k][0], m[k] if not isinstance(m[k], tuple) else m[k][1]) for k in sorted(m))
keys = ["a", "b", "c", "d", "e"]
values = [65535, 65536, 65537, -2147483648, 0]
comp = {keys[i]: values[i] for i in range(5)}
stores = dict(zip(keys, values)); objs = dict(zip(keys, values))
print(b(comp == stores)); print(b(stores == objs)); print(b(objs == comp))
print(kinds(comp)); print(kinds(objs))
h = lambda m: frozenset(m.items())
seen = {h(comp), h(stores), h(objs)}
print(len(seen)); print(b(h(stores) in seen))
byMap = {}
byMap[h(comp)] = "first"; byMap[h(objs)] = "second"
print(len(byMap)); print(byMap[h(stores)])
stores["a"] += 1
print(b(h(stores) in seen)); print(b(stores == comp))
copied = copy.deepcopy(comp)
print(b(copied == comp))
copied["b"] *= 2
print(copied["b"], comp["b"]); print(kinds(copied))
nested = {"in": {"x": 65536}}; twin = copy.deepcopy(nested); twin["in"]["x"] = 1
print(nested["in"]["x"], twin["in"]["x"])
print("t:{" + ", ".join('"%s": %d' % (k, comp[k]) for k in sorted(comp)) + "}")
print(json.dumps(dict(sorted(comp.items())), separators=(",", ":")))
print(json.dumps({"one": 65537}, separators=(",", ":")))
print(json.dumps([65535, 65536], separators=(",", ":")))
# JSON numbers without a fraction are Int boxes of their 64-bit value.
print(kinds(json.loads('{"n": 65536, "m": -65537, "big": 4294967296}')))
print(kinds({"a": 65536, "b": 65537}, "Long"))
print(kinds({"s": -300}, "Short"))
print(kinds({"b": 200}, "Byte"))
print("true")
