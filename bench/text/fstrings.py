# The python3 twin of fstrings.zv.
i = 0
total = 0
while i < 1000000:
    s = f"item {i:6} = {i * 0.5:.2f}|"
    total = total + 1
    i = i + 1
print(total)
