# The python twin of my-letter-classes.zv: each set written out for re, with
# the engine's ASCII meaning of letters, blanks and line breaks (under case
# folding "\L" and "\U" both leave out every letter, as [^a-z] and [^A-Z]
# do); "\X" is one character; "\R" is CR LF or one of LF, VT, FF, CR, NEL.
import re

from oracle_split_rules import pieces

written = {"\\L": "[^a-z]", "\\U+": "[^A-Z]+", "\\H+": "[^\\t ]+", "\\V\\V": "[^\\n\\x0b\\x0c\\r]{2}",
           "\\P{alpha}": "[^a-zA-Z]", "\\PL+": "[^a-z]+", "[\\L]": "[^a-z]", "[^\\L]+": "[a-z]+",
           "[\\Ué]+": "(?:[^A-Z]|é)+", "[\\W\\L]": "(?:\\W|[^a-z])", "[\\L\\U]": "(?:[^a-z]|[^A-Z])",
           "[[:^alpha:]]+": "[^a-zA-Z]+", "[x[:^alpha:]]": "(?:x|[^a-zA-Z])", "[^\\H\\d]": "(?:(?![^\\t ])[^\\d])", "\\X": "(?s:.)", "a\\X": "a(?s:.)",
           "[\\L\\d]{2}": "(?:[^a-z]|\\d){2}"}

def shown(rx, text):
    found = "".join("<" + m.group(0) + ">" for m in rx.finditer(text))
    places = "".join("%d-%d " % (m.start(), m.end()) for m in rx.finditer(text))
    return found + " | " + pieces(rx, text).replace("<", "<") + " | " + places

text = "Café ÉTÉ naïve\tß€😀 x-Y"
for pattern, python in written.items():
    for flags in [0, 1]:
        rx = re.compile(python, re.ASCII | (re.IGNORECASE if flags else 0))
        print(pattern + " " + str(flags) + " | " + shown(rx, text))
breaks = re.compile("\\r\\n|[\\n\\x0b\\x0c\\r\\x85]")
t = "aÅb\r\nc\x85dą\ne"
print(pieces(breaks, t) + " | " + "".join("%d-%d " % (m.start(), m.end()) for m in breaks.finditer(t)))
