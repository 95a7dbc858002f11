# The python twin of my-ledger-reverse-chain.zv: the script reads bLater
# before its line runs, when it still holds 0.
zBase = [3, 4, 5]
eCount = len(zBase) + 40000000000
dTwice = eCount * 2
cMid = dTwice - 7
bHalf = cMid // 2
aLast = bHalf + 1
bLater = 0
first = bLater + 10
bLater = first + 1
print(f"{aLast} {cMid} {eCount}")
print(aLast)
print(first)
print(bLater)
