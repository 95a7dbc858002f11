# The yardstick of string_map.zv: the same reads and writes of a dict.
def work(n):
    counts = {"start": 0}
    keys = ["k0"]
    for i in range(1, n):
        keys += ["k" + str(i)]
    for rnd in range(5):
        for i in range(n):
            counts[keys[i]] = i
            counts[keys[i]] = counts[keys[i]] + rnd
    return counts[keys[n - 1]]

print(work(200000))
