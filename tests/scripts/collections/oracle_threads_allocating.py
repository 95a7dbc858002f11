# The expected output of threads_allocating.zv: each builder's work done in
# turn; the checks find nothing wrong.
for seed in [1, 2, 3, 4]:
    names, boxes, items, seen = {}, {}, [], set()
    for i in range(20000):
        k = seed * 100000 + i
        names["n%d" % k] = k
        boxes[k] = k * 1000000 if i % 2 == 0 else "s%d" % k
        if i % 10 == 0: items.append(k)
        seen.add(k + 65536)
    print(seed, 0, len(names), len(boxes), len(items), len(seen))
