def run():
    f = lambda x: x * 2 + 1
    total = 0
    i = 0
    while i < 1000000:
        total = total + f(i)
        i = i + 1
    return total

print(run())
