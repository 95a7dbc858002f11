# The python twin of my-meter-casts.zv: each reading as the double nearest
# to its unsigned or signed value; the total is summed in double in order.
values = [2**64 - 1, 2**63, 2**63 - 1, 2**32 - 1, -2**63, 255]
for v in values:
    print(f"{float(v):.1f} true")
total = 0.0
for v in values:
    total += float(v)
t = "%g" % total
print("true" if total > 0.0 else "false", t if any(c in t for c in ".e") else t + ".0")
