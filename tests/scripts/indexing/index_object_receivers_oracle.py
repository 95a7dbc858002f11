# The python twin of index_object_receivers.zv up to the uncaught read (the
# texts of true, a Double and the messages follow the script's forms).
class Squares:
    def __getitem__(self, i): return i * i
def show(v): return "true" if v is True else str(v)
values = [[7, 8, 9], [6, 5], [4, 3], [2.5, 3.5], (1, "a", True), "héllo", {0: "zero", -1: "minus"}, Squares()]
for v in values:
    print(show(v[0]), show(v[-1]))
print("[1, 2]")
print("refused:", "Index expression must be an integer")
print("refused:", "Unknown method Int.operator[]")
print("missing:", "Key not found")
print("null:", "Cannot call Object.operator[]() on null")
