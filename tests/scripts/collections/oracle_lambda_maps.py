# The expected output of lambda_maps.zv; Int sums wrap at 32 bits.
def wrap(v): return (v + 2**31) % 2**32 - 2**31
b = lambda v: "true" if v else "false"
scores = {"ann": 65535, "bob": 65536, "cid": 65537, "dan": -65537, "eve": 2147483647}
names = ["ann", "bob", "cid", "dan", "eve"]
print("[" + ", ".join(str(scores[n]) for n in names) + "]")
print("[" + ", ".join(str(wrap(scores[n] + 1)) for n in names) + "]")
print("[%s, %s]" % (b("bob" in scores), b("zed" in scores)))
big = lambda a, c: scores[a] > scores[c]
print("[%s, %s, %s]" % (b(big("cid", "bob")), b(big("dan", "ann")), b(big("eve", "cid"))))
print(sum(scores[n] for n in names))
print("[" + ", ".join('"%s"' % n for n in names if scores[n] >= 65536) + "]")
counts = {}
for k in [65536, 65537, 65536, -1, 65536]:
    counts[k] = counts.get(k, 0) + 1
print("[" + ", ".join("(%d, %d)" % (k, counts[k]) for k in sorted(counts)) + "]")
