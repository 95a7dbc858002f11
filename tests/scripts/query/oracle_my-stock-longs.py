# Oracle for my-stock-longs.zv: the rows and clauses in Python integers.
rows = [(9007199254740993, 18446744073709551615, 4294967295, -32768, 255, -128),
        (5000000000, 9223372036854775808, 2147483648, 32767, 0, 127),
        (-9223372036854775808, 1, 0, -1, 128, -1),
        (9223372036854775807, 0, 7, 0, 7, 0),
        (4294967296, 4294967296, 1, 1, 1, 1)]

def show(values):
    return "[" + ", ".join(values) + "]"

def tup(values):
    return "(" + ", ".join(str(v) for v in values) + ")"

out = [show(str(r[0]) for r in rows), show(str(r[1]) for r in rows), show(str(r[2]) for r in rows),
       show(tup(r[3:6]) for r in rows),
       show(str(r[0]) for r in rows if r[1] > 9223372036854775807),
       show(str(r[0]) for r in rows if r[2] > 2147483647),
       show(str(r[0]) for r in sorted(rows, key=lambda r: -r[0])),
       show(str(r[1]) for r in sorted(rows, key=lambda r: r[1])),
       show([tup((max(r[1] for r in rows), min(r[0] for r in rows), max(r[0] for r in rows),
                  sum(r[3] for r in rows), max(r[4] for r in rows), min(r[5] for r in rows)))])]
out += [f"{r[0]} {r[1]} {r[2]}" for r in rows]
print("\n".join(out))
