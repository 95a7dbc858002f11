roster = [("ann", 'a', chr(33), 2), ("bo", 'c', chr(63), 3), ("cy", 'b', chr(43), 1)]
for n, g, m, r in roster:
    print(n + ":" + g + m, f"[{g}|{m}|{r}]", g, g, g.upper(), "true" if g < 'c' else "false", ord(g), g + "1")
print("house é of cy")
letters = [g for n, g, m, r in roster]
print("[" + ", ".join('"%s"' % l for l in letters) + "]", "".join(letters))
print("[" + ", ".join('"%s"' % n for n, g, m, r in roster if g < 'c') + "]")
