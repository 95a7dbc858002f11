# A list of 10^5 elements built by appends, then 50 dict comprehensions over it.
def work(n, rounds):
    xs = [0]
    i = 1
    while i < n:
        xs += [i]
        i += 1
    total = 0
    k = 0
    while k < rounds:
        m = {x: x * 2 for x in xs}
        total += len(m) + m[k]
        k += 1
    print(total)

work(100000, 50)
