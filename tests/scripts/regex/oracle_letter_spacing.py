# The python twin of my-letter-spacing.zv: matches are found with re's
# iteration over characters; split keeps the rest only when it is not empty
# (and the whole text when nothing matched), replace expands no "$" here.
import re

from oracle_split_rules import pieces

def spaced(p, t, mark):
    return re.sub(p, lambda m: mark, t)

def found(p, t):
    return "".join("<" + m.group(0) + ">" for m in re.finditer(p, t))

words = ["aé", "日本語", "€1€", "", "x", "naïve café"]
for pattern in ["", "x*", "\\d*", "é*"]:
    for w in words:
        print(pattern, "|", w, "|", spaced(pattern, w, "-"), "|", pieces(re.compile(pattern), w), "|", found(pattern, w))
print(re.sub("", "^", "été", count=1), len(list(re.finditer("", "é😀"))))
