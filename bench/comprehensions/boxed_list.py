# A list of 10^5 elements built by appends, then 100 list comprehensions with a filter.
def work(n, rounds):
    xs = [0]
    i = 1
    while i < n:
        xs += [i]
        i += 1
    total = 0
    k = 0
    while k < rounds:
        ys = [x * 2 for x in xs if x % 3 != 0]
        total += len(ys) + ys[k]
        k += 1
    print(total)

work(100000, 100)
