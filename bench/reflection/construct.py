class Point:
    def __init__(self, x, y):
        self.x = x
        self.y = y
def run(n):
    cls = Point
    total = 0
    i = 0
    while i < n:
        args = [i, 1]
        p = cls(*args)
        total = total + p.x + p.y
        i = i + 1
    return total
print(run(1000000))
