# The python twin of my-unit-converter.zv (Zolv shows a Double with ".0",
# a Boolean as true or false).
def fmt(x): return repr(float(x))
def flag(b): return "true" if b else "false"
def to_f(c): return c * 9 / 5 + 32
shown = ""
for v in [-10.0, 0.0, 30.5]:
    d = to_f(v)
    shown += f"{fmt(d)} {int(d) // 2} {'hot' if v > 25 else 'mild'} {flag(v <= 0)} {fmt(v + 1)};"
print("note: converted")
print(shown)
print(fmt(to_f(100.0) + 1), 9 // 2, (40 // 2 // 2) * 3, flag(to_f(-40.0) == -40.0))
