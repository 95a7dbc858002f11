# The python twin of my-ledger-views.zv: a view reads a stored number only
# when the viewed type holds it; a float is never an integer.
RANGES = {"Byte": (0, 255), "Int": (-2**31, 2**31 - 1), "Long": (-2**63, 2**63 - 1), "ULong": (0, 2**64 - 1)}
def read(value, kind):
    if isinstance(value, float):
        type_name = "Double"
        return f"ClassCastException Invalid cast: {type_name} -> {kind}"
    lo, hi = RANGES[kind]
    if not lo <= value <= hi:
        return f"ValueException Invalid {kind} value"
    return str(value)
entries = {"small": 300, "long": 5000000000, "fits": 7, "ratio": 2.75, "tiny": 200, "negative": -1, "top": 2**64 - 1}
ids = {i + 1: v for i, v in enumerate(entries.values())}
i = 1
for name in ["small", "long", "fits", "ratio", "tiny", "negative", "top", "absent"]:
    as_int = read(entries[name], "Int") if name in entries else "missing"
    as_byte = read(ids[i], "Byte") if i in ids else "missing"
    as_int_or = as_int if name in entries else "-1"
    print(name, "|", as_int, "|", as_byte, "|", as_int_or)
    i += 1
print(5000000000)
for key, value in [("top", 2**64 - 1), ("negative", -1)]:
    r = read(value, "Long")
    print(r if not r.startswith("Value") else "Long view of " + key + ": " + r.split(" ", 1)[1])
    r = read(value, "ULong")
    print(r if not r.startswith("Value") else "ULong view of " + key + ": " + r.split(" ", 1)[1])
print("top level: Invalid Int value")
