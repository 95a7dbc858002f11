# What map-rebuilds.zv does, in python3.
def table(words):
    m = {}
    for w in words:
        m[w] = w
    return m

words = []
i = 0
while i < 200000:
    words.append("k" + str(i))
    i += 1
total = 0
r = 0
while r < 30:
    m = table(words)
    total += len(m)
    r += 1
print(total)
