# A list of 10^5 boxed elements built by appends, then a map comprehension.
def work(n):
    xs = [0]
    i = 1
    while i < n:
        xs += [i]
        i += 1
    m = {x: x * 2 for x in xs}
    print(1)

work(100000)
