# The python twin of module_names_after_loops.zv.
names = ["fig", "apple", "kiwi"]
for n in names: print(n)
print(len(names))
for i in range(3): print(i * 10)
print(-1)
print("[1, 9]", 7)
print("t:{" + ", ".join('"%s": %d' % (w, len(w)) for w in sorted(names)) + "}", "done")
for word in names: print(word.upper())
print("last")
