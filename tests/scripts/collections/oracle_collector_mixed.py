# The expected output of collector_mixed.zv: the same stores and churn; the
# checks of the stored values find nothing wrong.
comp = {"k%d" % i: i for i in range(20000)}
stores = {"k%d" % i: i * 2 for i in range(20000)}
numbers = list(range(1000))
def store_into(m, start, count):
    for i in range(start, start + count):
        m["k%d" % i] = ("text-%d-%d" % (i, i * 31), [i, i + 65536, -i], ("cell", i))[i % 3]
store_into(comp, 20000, 6000); store_into(stores, 20000, 6000)
numbers += ["item-%d" % i for i in range(3000)]
churn = 0
for rnd in range(30):
    junk = ["j%d" % k for k in range(20000)]; more = {k: [k] for k in range(2000)}
    churn += len(junk) + len(more)
print(churn); print(0); print(0)
print(sum(1 for i in range(20000) if comp["k%d" % i] == i and stores["k%d" % i] == i * 2))
print(len(comp)); print(0); print(len(numbers))
