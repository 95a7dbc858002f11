# The python twin of operators-and-steps.zv: integers wrap to their type's
# width; x++ yields x, ++x the new value, and a stepped parameter keeps it.
def wrap(v, bits, signed=True):
    v %= 1 << bits
    return v - (1 << bits) if signed and v >= 1 << (bits - 1) else v
def lst(xs): return "[" + ", ".join('"%s"' % x if isinstance(x, str) else str(x) for x in xs) + "]"
print("list +", lst([1, 2]), lst([1, 2]))
print("list + texts", lst(["a", "b", "b"]))
print("text *", "aa", "aa", "ababab", "")
print("list *", lst([3, 3]), lst([1, 2, 1, 2]), lst([3, 3]), lst([]))
print("array +", "f:" + lst([1, 2, 3]), "f:" + lst([1, 2, 3]))  # an array prints as f:[...]
print("parameter steps", 1, 5, wrap(2147483648, 32))
print("parameter after a step", 2 + 2, 1 + 2)
print("parameter types", wrap(9223372036854775808, 64), wrap(256, 8, False), -0.5)
n = 0
out = []
out.append(n); n -= 1; out.append(n)
n += 1; out.append(n); out.append(n)
out.append(n); n -= 1
out.append(n); n -= 1
out.append(n)
print("Long local", *out)
big = 5000000000
s = [big]; big -= 1; s.append(big); big += 1; s.append(big); s.append(big)
print("Long local in a function", " ".join(str(x) for x in s))
