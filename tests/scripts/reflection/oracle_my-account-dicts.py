# Oracle for my-account-dicts.zv: each object's members by name, keys in
# byte order (a sorted map), values as the program holds them; a field not
# written reads as its type's zero.
def show(d):
    return [f"{k} = {d[k]}" for k in sorted(d)]

zero = {"id": 0, "owner": "null", "number": 0, "limit": 0, "branch": 0, "rate": "0.0",
        "open": "false", "tags": "null", "partner": "null", "pending": 0}
a = dict(zero, id=7, owner="Åsa", number=9007199254740993, limit=18446744073709551615, branch=-300,
         grade="'b'", rate="0.25", open="true", tags='["x", "y"]', partner="holder 2")
j = dict(zero, owner="Jo", grade="'c'", number=-9223372036854775808)
g = {"brand": "gold", "pin": 0, "points": 5000000000}
print("\n".join(show(a) + ["--"] + show(j) + ["--"] + show(g)))
