# The expected output of string_keys.zv; sizes count code points, as the
# language measures texts, and sorted maps order by bytes.
def spelled(n): return "".join("abcdefghij"[i % 10] for i in range(n))
b = lambda v: "true" if v else "false"
def q(s): return '"' + s + '"'
lengths = [0, 1, 7, 8, 9, 15, 16, 17, 23, 24, 31, 32, 33, 63, 64, 65, 255, 256, 1000]
m = {spelled(n): n for n in lengths}
print(len(m)); print(0); print(m[""]); print(m["abcdefg"]); print(m["abcdefgh"] + m["abcdefghi"])
print(b("abcdefghija" in m)); print(b("abcdefghijabcdefghijabcdefghijab" in m))
u = {"grüße": "literal", "naïve café": "blank", "日本": "wide", "a,b": "comma"}
print(u["grüße"]); print(u["a,b"])
print(u["naïve café x"[0:10]])
print(u["日本"]); print(u.get("grüsse", "missing"))
del u["grüße"]; print(b("grüße" in u)); u["grüße"] = "again"; print(u["grüße"]); print(len(u))
ws = ["b", "a", "B", "ab", "aB", "", "é", "z", "Z", "a b"]
s = {w: len(w) for w in ws}
ks = sorted(s, key=lambda w: w.encode())
print("t:{" + ", ".join("%s: %d" % (q(k), s[k]) for k in ks) + "}")
print("[" + ", ".join(q(k) for k in ks) + "]")
seen = set("the cat and the hat and the bat".split(" ")); seen.add("the")
print("[" + ", ".join(q(w) for w in sorted(seen)) + "]")
print(b("cat" in seen), b("rat" in seen))
print(20 * 5000); print(0); print(len({"key-%d-%s" % (i * 7919 % 10007, spelled(i % 40)) for i in range(5000)}))
