xs = []
for i in range(1, 10000001):
    xs.append(i)
print(xs.count(1))
