# The python twin of my-ascii-road.zv: re with ASCII classes and "." taking
# every character (DOTALL), flag 1 folding case; matches is a full match and
# the matcher's spans are character offsets of each match.
import re

from oracle_split_rules import pieces

subjects = ["alpha,beta,,gamma delta\nepsilon 42", "alpha,béta,,gamma délta\nepsilon 4😀2", "aA bb,Cc dd-EE x1y2", "aA bb,Çc dd-EE x1y2", "", "  x,y  ", "é", "AbcABC abcabc", "AbcABC äbcabc"]
patterns = ["[^,]+", "\\S+", "\\W+", "\\D+", "[^a-z]+", "[^\\W\\d]+", "[\\W\\d]+", "[^é,]+", "[é,]", "[a-é]+", "[^\\u00e9 ]+", "a.c", ".+", "^[^ ]+", "[^ ]+$", "\\b\\S+\\b", "(?=[^,])\\S", "[^,](?!\\S)", "(\\S)\\1", "([^ ])\\1+", "(abc)\\1", "\\w+", "[\\u0041-\\u005A]+", "\\s\\S"]
for flags in [0, 1]:
    for p in patterns:
        r = re.compile(p, re.ASCII | re.DOTALL | (re.IGNORECASE if flags else 0))
        for i, t in enumerate(subjects):
            found = "".join("<" + m.group(0) + ">" for m in r.finditer(t))
            first = r.search(t)
            spans = "".join("%d..%d " % m.span() for m in r.finditer(t))
            print(flags, p, i, "|", found, "|", pieces(r, t), "|", r.sub("_", t), "|",
                  "<" + first.group(0) + ">" if first else "none", "|",
                  "true" if r.fullmatch(t) else "false", "|", spans)
