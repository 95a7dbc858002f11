# The expected output of collector_stress.zv (the same work; the entry checks find nothing wrong).
def build(n, shift):
    return {i * 3 + shift: i - 65536 for i in range(n)}
checksum = 0
for rnd in range(1, 9):
    tmp = build(50000, rnd)
    sq = {x * x % 100003 for x in range(30000)}
    inv = {v: k for k, v in tmp.items()}
    checksum += len(tmp) + len(sq) + len(inv) + inv[-65536 + rnd]
    words = {"w%d" % i: i for i in range(20000)}
    checksum += words["w19999"]
print(checksum)
big = build(600000, 7)
print(len(big)); print(sum(big.values())); print("true" if 600000 * 3 + 7 in big else "false")
keep = {i * 7 - 300000 for i in range(100000)}
print(len(keep)); print(0)
