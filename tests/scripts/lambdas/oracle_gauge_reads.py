def g(d):
    s = "%g" % d
    return s if ("." in s or "e" in s) else s + ".0"
rows = []
for n in [0, 1, 5]:
    rows.append((200 + n, -100 - n, -30000 + n, 65000 + n, 4000000000 + n, 9000000000 * (n + 1),
                 18000000000000000000 + n, 0.25 * (n + 1)))
for r in rows:
    print(*r[:7], g(r[7]))
print(sum(r[5] + r[4] for r in rows))
print("[" + ", ".join(g(r[7] * 2) for r in rows) + "]", "[" + ", ".join(str(r[0] + 1) for r in rows) + "]")
