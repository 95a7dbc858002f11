# A list of 10^5 elements built by appends, then 50 set comprehensions over it.
def work(n, rounds):
    xs = [0]
    i = 1
    while i < n:
        xs += [i]
        i += 1
    total = 0
    k = 0
    while k < rounds:
        s = {x * 3 for x in xs}
        total += len(s)
        k += 1
    print(total)

work(100000, 50)
