# The python twin of my-odometers.zv: the readings are plain unsigned
# integers; a Double list shows each with six significant digits ("%g",
# with ".0" added to a text that has neither a point nor an exponent).
def shown(d):
    t = "%g" % d
    return t if any(c in t for c in ".e") else t + ".0"

readings = [0, 2**63 - 1, 2**63, 2**64 - 1]
print("[" + ", ".join(str(r) for r in readings) + "]")
print("true" if readings[3] > readings[1] else "false", readings[3] // 2)
table = [12, 2**64 - 2]
print("[" + ", ".join(map(str, table)) + "]", table[1] + 1)
print("[" + ", ".join(shown(float(r)) for r in [0.0] + readings) + "]")
longs = [1]
for r in [2**63 - 1, 2**63, 2**64 - 1]:
    if r < 2**63:
        longs.append(r)
        print("stored", "[" + ", ".join(map(str, longs)) + "]")
    else:
        print("refused", r, "ArrayList<Long> cannot accept ULong")
print("refused", "ArrayList<Int> cannot accept ULong")
print("[1]")
