# The expected output of sync_threads.zv: the work of the four threads, done in turn.
shared, names, seen, counters = {}, {}, set(), {"all": 0}
for id in range(4):
    base = 65000 + id * 500
    for i in range(500):
        k = base + i
        shared[k] = k * 2 - 131072
        names["n%d" % k] = k * 100000
        seen.add(k); seen.add(-k)
        counters["all"] += 1
        counters["t%d" % id] = counters.get("t%d" % id, 0) + 1
    for i in range(0, 500, 3):
        shared.pop(base + i, None); seen.discard(-(base + i))
print(len(shared)); print(len(names)); print(len(seen)); print(counters["all"])
print(counters["t0"], counters["t1"], counters["t2"], counters["t3"])
bad = 0
for k in range(65000, 67000):
    i = (k - 65000) % 500
    if i % 3 == 0:
        bad += (k in shared) or (-k in seen)
    else:
        bad += shared[k] != k * 2 - 131072 or -k not in seen
    bad += names["n%d" % k] != k * 100000 or k not in seen
print(bad)
print(sum(shared.values()))
print("true" if 65536 in shared else "false")
print(shared[65537])
print(names["n65536"])
