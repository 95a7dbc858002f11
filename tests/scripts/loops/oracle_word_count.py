# The expected output of word_count.zv.
words = ["the", "cat", "and", "the", "hat", "and", "the", "bat"]
counts = {w: words.count(w) for w in words}
o = [k + " " + str(counts.get(k, 0)) for k in sorted(counts.keys())]
o.append(str(len(counts.items())))
o.append(str(counts["the"]))
o.append(str(counts.get("dog", -1)))
o.append(",".join(sorted(counts.keys())))
print("\n".join(o))
