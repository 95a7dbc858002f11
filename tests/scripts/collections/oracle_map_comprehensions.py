# The expected output of map_comprehensions.zv.
def rl(xs): return "[" + ", ".join(str(x) for x in xs) + "]"
def rs(xs): return "[" + ", ".join('"' + x + '"' for x in xs) + "]"
b = lambda v: "true" if v else "false"
sq = {i: i * i for i in range(250, 262)}
print(sq[256]); print(sq[255] + sq[257]); print(b(65536 in sq))
big = {k: v for k, v in sq.items() if v >= 65536}
print(rl(sorted(big))); print(rl(sorted(big.values())))
inv = {v: k for k, v in sq.items()}
print(inv[65536]); print(inv[65025] + inv[66049]); print(b(65537 in inv))
shifted = {k + 65280: v - 65536 for k, v in sq.items() if k % 2 == 0}
ks = sorted(shifted); print(rl(ks)); print(rl([shifted[k] for k in ks]))
words = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"]
lengths = {w: len(w) for w in words if len(w) > 3}
names = sorted(lengths); print(rs(names)); print(rl([lengths[w] for w in names]))
evens = {x for x in range(65530, 65542) if x % 2 == 0}
halves = {x: x // 2 for x in evens}
print(rl([halves[k] for k in sorted(halves)]))
multiples = {n: [n * i for i in range(1, 4)] for n in [16384, 21845, 32768]}
print(rl(multiples[16384])); print(multiples[21845][2]); print(b(multiples[32768][1] == 65536))
residues = {m: {x % m for x in range(65530, 65545)} for m in [3, 5, 7]}
for m in [3, 5, 7]:
    print(m, len(residues[m]), b(0 in residues[m]))
counts = {}
for w in "a b a c b a d e d a f a".split(" "):
    counts[w] = counts.get(w, 0) + 1
twice = {w: n * 65536 for w, n in counts.items() if n > 1}
tk = sorted(twice); print(rs(tk)); print(rl([twice[k] for k in tk]))
back = {w: n // 65536 for w, n in twice.items()}
print(b(back == {k: v for k, v in counts.items() if v > 1}))
