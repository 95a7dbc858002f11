# 10^6 additions through a class's __add__ (the python3 yardstick).
class Vec:
    __slots__ = ("x", "y")
    def __init__(self, x, y):
        self.x = x
        self.y = y
    def __add__(self, other):
        return Vec(self.x + other.x, self.y + other.y)

step = Vec(1, 2)
total = Vec(0, 0)
i = 0
while i < 1000000:
    total = total + step
    i += 1
print(total.x + total.y)
