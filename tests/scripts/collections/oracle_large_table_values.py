# The expected output of large_table_values.zv.
def churn(rounds): return rounds * 20000
def text_sum(m, n): return sum(len(m[i]) * (i % 7 + 1) for i in range(n) if i in m)
n = 100000
texts = {i: "value " + str(i * 3) for i in range(n)}
print(churn(15)); print(len(texts)); print(text_sum(texts, n))
lists = {i: [i, i * 2, i * 3] for i in range(5000)}
print(churn(10)); print(sum(v[2] - v[0] for v in lists.values()))
for i in range(0, n, 3): del texts[i]
print(churn(10)); print(len(texts)); print(text_sum(texts, n))
for i in range(0, n, 9): texts[i] = "again " + str(i)
print(churn(10)); print(len(texts)); print(text_sum(texts, n))
words = {"w" + str(i * 7) for i in range(n)}
print(churn(10)); print(len(words))
print("true" if "w699993" in words else "false"); print("true" if "w699994" in words else "false")
print(sum(1 for w in words if len(w) == 6))
