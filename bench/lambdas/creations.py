def run():
    a = 3
    b = 4
    made = 0
    i = 0
    while i < 100000:
        g = lambda x: x + a + b
        made = made + 1
        i = i + 1
    return made

print(run())
