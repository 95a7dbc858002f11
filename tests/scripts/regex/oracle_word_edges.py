# The python twin of my-word-edges.zv: re with ASCII classes, IGNORECASE for
# flag 1. findAll and replace visit the matches of the library's iteration
# (an empty match moves on by one character); split keeps the rest only when
# it is not empty, and the whole text when nothing matched. Of these
# patterns only "\B" matches empty texts, never a longer one at the same
# point. No empty text: python 3.11's "\B" finds nothing there, the
# library's (as later pythons') one empty match.
import re

def matches(r, t):
    out, pos = [], 0
    while pos <= len(t):
        m = r.search(t, pos)
        if m is None:
            break
        out.append(m)
        if m.end() == m.start():
            if m.end() >= len(t):
                break
            pos = m.end() + 1
        else:
            pos = m.end()
    return out

def line(r, t):
    ms = matches(r, t)
    values = "".join("[" + m.group(0) + "]" for m in ms)
    rep, last = "", 0
    for m in ms:
        rep += t[last:m.start()] + "<" + m.group(0) + ">"
        last = m.end()
    rep += t[last:]
    first = t[:ms[0].start()] + "<" + ms[0].group(0) + ">" + t[ms[0].end():] if ms else t
    parts, last = [], 0
    for m in ms:
        parts.append(t[last:m.start()])
        last = m.end()
    if not ms:
        parts = [t]
    elif t[last:]:
        parts.append(t[last:])
    return "%d %s %s %s %s" % (len(ms), values, rep, first, "".join("(" + p + ")" for p in parts))

texts = ["-", "a-", "-a", "--", " x ", "aaaa", "ab-ba", "é-é", "kk K", "x.y_z", "a"]
patterns = ["\\B", "-\\B", "\\B-", "\\B.", ".\\B", "\\B\\W", "\\w\\B", "(?<=a)a", "(?<=a)[ab]", "(?<!a)a", "(?<=\\w)\\W", "(?<=-)\\w+", "(?<=k)k"]
for p in patterns:
    for flags in [0, 1]:
        r = re.compile(p, re.ASCII | (re.IGNORECASE if flags else 0))
        for t in texts:
            print(p + " " + str(flags) + " |" + t + "| " + line(r, t))
