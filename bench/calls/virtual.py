class AddOne:
    def apply(self, x):
        return x + 1
class AddTwo:
    def apply(self, x):
        return x + 2
def run(n):
    a, b = AddOne(), AddTwo()
    total = 0
    i = 0
    while i < n:
        if i % 2 == 0:
            total = a.apply(total)
        else:
            total = b.apply(total)
        i = i + 1
    return total
print(run(10000000))
