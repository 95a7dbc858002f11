# A list of 10^5 boxed elements built by appends, then 20 list comprehensions with a filter.
def work(n):
    xs = [0]
    i = 1
    while i < n:
        xs += [i]
        i += 1
    k = 0
    while k < 20:
        ys = [x * 2 for x in xs if x % 3 != 0]
        k += 1
    print(1)

work(100000)
