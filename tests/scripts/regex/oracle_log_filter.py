# The python twin of my-log-filter.zv (re's search, fullmatch and sub agree
# with RegEx's findAll, matches and replace on these non-empty matches).
import re

filters = ["(?:(?:a|b)+?)+?c", "(?:(a|b)+?(?:x|y)*?)+?z", "(\\w+?\\s*?)+?$", "^(?:(?:[a-z]+?)+?\\d)+?$",
           "(?:(?:é|e)+?)+?!"]
lines = ["ababababababab", "abababababababab", "abcdefghijklmno!", "abcdefghijklmn1x", "ééééééééééééééé?",
         "ababababababac", "abababababxz", "abc def", "abc1de2", "éeéeé!"]
for pattern in filters:
    rx = re.compile(pattern, re.ASCII)
    for line in lines:
        found = "".join("<" + m.group(0) + ">" for m in rx.finditer(line))
        print(pattern + " | " + line + " | " + found + " " + ("true" if rx.fullmatch(line) else "false") + " " +
              rx.sub("#", line))
