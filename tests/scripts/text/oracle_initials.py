def initials(f, l): return f[0] + "." + l[0] + "."
for name in ["ada lovelace", "alan turing", "grace hopper"]:
    p = name.split(" "); print(initials(p[0], p[1]))
print(str(42) + 'x'); print('q' + str(7))
s = str(3) + 'Z'; print(s); print(len(s)); print('Z' + 'Z'); print('a' + 'b' + str(1)); print(str(1 + 2) + 'c')
print(sum(ord(ch) - ord('a') for ch in "abc"))
w = ""
for i in range(3): w = w + "abc"[i] + str(i)
print(w)
