class Calc:
    def add(self, a, b):
        return a + b
def run(n):
    c = Calc()
    total = 0
    i = 0
    while i < n:
        total = total + getattr(c, "add")(i, 1)
        i = i + 1
    return total
print(run(1000000))
