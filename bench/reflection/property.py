class Point:
    def __init__(self):
        self.count = 3
def run(n):
    o = Point()
    total = 0
    i = 0
    while i < n:
        total = total + getattr(o, "count")
        i = i + 1
    return total
print(run(1000000))
