s = "abcdéfgh"
xs = [0, 1, 2, 3, 4, 5, 6, 7]
bounds = [-100, -9, -8, -3, -1, 0, 1, 3, 7, 8, 9, 100]
steps = [1, 2, 3, -1, -2, -3]
for st in steps:
    for a in bounds:
        line = ""
        for b in bounds: line += s[a:b:st] + "|"
        print(st, a, line)
L = lambda l: "[" + ", ".join(map(str, l)) + "]"
for st in steps:
    for a in bounds:
        print(st, a, L(xs[a::st]), L(xs[:a:st]), L([len(xs[a:b:st]) for b in bounds]))
