# The python twin of my-shop.zv and the two Price classes of its folder:
# each class in its own namespace, so nothing can reach the other's members.
def show(x):
    return str(x).lower() if isinstance(x, bool) else str(x)

class MoneyPrice:
    made = 0
    def __init__(self, amount):
        self.amount, self.label = amount, "cents"
        MoneyPrice.made += 1
    def total(self, n): return self.amount * n
    def describe(self): return "money " + str(self.amount) + " " + self.label
    @staticmethod
    def zero(): return MoneyPrice(0)
    def __str__(self): return "M" + str(self.amount)

class StockPrice:
    made = 100
    def __init__(self, amount, label):
        self.amount, self.label = float(amount), label
        StockPrice.made += 10
    def total(self, n): return self.label + n
    def describe(self): return "stock " + str(self.amount) + " #" + str(self.label)
    @staticmethod
    def zero(): return StockPrice(0.5, 0)
    def __str__(self): return "S" + str(self.label)

class Sale(StockPrice):
    def __init__(self, amount): super().__init__(amount, 9)
    def describe(self): return "sale " + super().describe()

class Item:
    def __init__(self, name, amount): self.name, self.price = name, StockPrice(amount, 3)
    def cost(self): return self.price.total(2)
    def half(self): return self.price.amount / 2

class Till:
    def __init__(self): self.prices = []
    def ring(self, p):
        self.prices.append(p)
        return sum(q.amount for q in self.prices)

p = MoneyPrice(250)
t = Till()
print(t.ring(p))
print(t.ring(MoneyPrice.zero()))
it = Item("tea", 4.5)
print(it.cost())
print(it.half())
print(it.price.amount)
print(it.price.describe())
print(it.price.label * 2)
s = Sale(2.0)
print(s.describe())
print(s.total(1))
z = StockPrice.zero()
print(z.describe())
print(p.describe())
print(p.total(2))
print(MoneyPrice.made)
print(StockPrice.made)
print(p)
print(z)
print(s.amount + 1)
print(p.amount + 1)
print(p.amount + 1)
stocked = [StockPrice(1.25, 4), s]
print(stocked[1].amount + stocked[0].amount)
print(*[show(x) for x in (isinstance(z, MoneyPrice), isinstance(z, StockPrice), isinstance(p, MoneyPrice),
                          isinstance(p, StockPrice))])
print(*[show(x) for x in (isinstance(s, MoneyPrice), isinstance(s, StockPrice), isinstance(s, Sale))])
print("Invalid cast: shop.stock.Price -> shop.money.Price")
print("shop.money.Price")
print("shop.stock.Price")
