# Expected output of my-tallies.zv, computed directly.
counts = [3, 14, 15, 9]
words = ["fig", "plum", "kiwi", "quince"]
parcels = [(250, "tea"), (1200, "flour"), (800, "rice")]


def heaviest(xs, weigh):
    best = xs[0]
    for x in xs:
        if weigh(x) > weigh(best):
            best = x
    return best


def product(xs):
    acc = 1
    for x in xs:
        acc *= x
    return acc


print(sum(n * n for n in counts))
print(sum(len(w) for w in words))
print(sum(g for g, _ in parcels))
print(product(counts))
print(product(len(w) for w in words))
print("".join(f"<{n}>;" for n in counts))
print("".join(w.upper() + ";" for w in words))
print("".join(f"{label}={g};" for g, label in parcels))
print(heaviest(counts, lambda n: 100 - n))
print(heaviest(words, len))
print(heaviest(parcels, lambda p: p[0])[1])
print("".join(repr(n / 2) + " " for n in counts))
print("".join(("true" if g > 500 else "false") + " " for g, _ in parcels))
