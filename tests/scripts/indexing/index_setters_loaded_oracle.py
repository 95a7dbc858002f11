# The python twin of index_setters_loaded.zv (print's spacing and number
# forms match the script's).
class Sparse:
    def __init__(self, fill): self.data, self.fill = {}, fill
    def __getitem__(self, i): return self.data.get(i, self.fill)
    def __setitem__(self, i, v): self.data[i] = v
nums = Sparse(0.5)
nums[10] = 2.0
nums[3] += 1.0
nums[-1] = nums[10] * 4.0
print(nums[10], nums[3], nums[4], nums[-1])
words = Sparse("-")
words[1] = "x"
words[1] += "y"
print(words[0] + words[1] + words[2])
counts = Sparse(0)
for w in "a b a c a b".split(" "):
    counts[ord(w[0]) - ord('a')] += 1
print(counts[0], counts[1], counts[2], counts[3])
slots = ["", "", ""]
slots[1] = "jam"; slots[0] = "tea"; slots[-1] = slots[1] + "!"
idx = lambda s: slots.index(s) if s in slots else -1
print(slots[0], slots[1], slots[2], idx("jam!"), idx("none"))
