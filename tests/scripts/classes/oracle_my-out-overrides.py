# Oracle for my-out-overrides.zv: each override's results, computed here.
out = ["false", str(len("abc") * 10), "true", str(len("abcd")), "false", str(len("ab") * 10),
       "shape 2.0 false", "square " + str(3.0 * 3.0 * 2.0) + " true"]
stored = {"a": 1}
for key in ["a", "xy", "zz"]:
    if key.startswith("x"):
        out.append("true 99")
    elif key in stored:
        out.append("true " + str(stored[key] + 1000))
    else:
        out.append("false -1")
cache = {"a": 5}
out += ["true 5", "false -1", "2"]
print("\n".join(out))
