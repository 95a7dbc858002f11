# The yardstick of string_chars.zv.
def work(s, n):
    total = 0
    for rnd in range(20):
        for i in range(n):
            if s[i] == 'b':
                total += 1
    return total

print(work("ab" * 50000, 100000))
