# The expected output of counting_programs.zv.
def wrap(v):
    return (v + 2**31) % 2**32 - 2**31
def rs(xs):
    return "[" + ", ".join('"' + x + '"' for x in xs) + "]"
text = "the quick brown fox jumps over the lazy dog the fox barks and the dog runs quick quick away over the hill"
words = text.split(" ")
counts = {}
for w in words:
    counts[w] = counts.get(w, 0) + 1
print("true"); print("true")
names = sorted(counts)
for w in names:
    print(w, counts[w])
print(sum(counts.values())); print(sum(counts.values()))
best, bestCount = "", -1
for w in names:
    if counts[w] > bestCount:
        best, bestCount = w, counts[w]
print(best, bestCount)
byCount = {}
for w in names:
    byCount.setdefault(counts[w], []).append(w)
for n in sorted(byCount):
    print(n, rs(byCount[n]))
letters = {}
for w in words:
    for ch in w:
        letters[ord(ch)] = letters.get(ord(ch), 0) + 1
print("".join("%d:%d " % (c, letters[c]) for c in sorted(letters)))
groups = {}
for i in range(300):
    v = i * 331 - 20000
    groups.setdefault("r" + str(v % 7), []).append(v)
for k in sorted(groups):
    g = groups[k]
    print(k, len(g), g[0], g[-1], sum(g), sum(g))
print(65540, wrap(2147483640 + 10))
print(2147483650)
