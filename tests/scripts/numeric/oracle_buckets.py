# The python twin of my-buckets.zv: floor division and remainders of the
# mathematical values (the narrow unsigned operands fit the signed type).
for a in [-8, -1, 0, 7, -2147483648]:
    print(a, a // 3, a % 65535, a // 4000000000)
print(-30000 % 200, 29999 % 7)
print(-100 // 7)
print(-100 % 7)
print(4000000000 // 3, 200 % 7)
