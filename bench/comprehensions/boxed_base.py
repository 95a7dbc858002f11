# A list of 10^5 boxed elements built by appends, then only the source list.
def work(n):
    xs = [0]
    i = 1
    while i < n:
        xs += [i]
        i += 1
    print(1)

work(100000)
