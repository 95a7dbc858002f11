# A list of 10^5 boxed elements built by appends, then a set comprehension.
def work(n):
    xs = [0]
    i = 1
    while i < n:
        xs += [i]
        i += 1
    s = {x * 3 for x in xs}
    print(1)

work(100000)
