# The python twin of my-char-classes.zv: re with its ASCII rules for \w, \d,
# \s and case folding, which are the script's; a reversed range is the
# engine's range error.
import re

def shown(p, flags, t):
    f = re.ASCII | (re.IGNORECASE if flags else 0)
    return "".join("<" + m.group(0) + ">" for m in re.finditer(p, t, f))

patterns = ["[é-ü]+", "[a-\\u00e9]+", "[\\x41-\\u00e9]+", "[\\t-é]+", "[\\x41-\\x5Aé]+", "[\\--é]+",
            "[\\W\\D]+", "[^\\W\\D]+", "[\\S\\W]+", "[\\s\\D]+", "[^\\S\\D]+", "[\\Wa]+", "[^\\Wé]+",
            "[\\D\\s]", "[^\\xe9a]+", "\\xe9+", "[\\xe0-\\xff]+", "[A-z]+", "[^Z-a]+", "[!-~]+"]
texts = ["Ab_9 -x!Z", "été 9_a Ü€1\tà", "ÿ\u0100é"]
for flags in [0, 1]:
    for p in patterns:
        for t in texts:
            print(flags, p, "|", shown(p, flags, t))
for p in ["[é-a]", "[\\u00e9-a]", "[ü-é]", "x[\\x7A-\\x41]", "[€-\\u00e9]"]:
    try:
        re.compile(p)
        print(p, "compiled")
    except re.error:
        print(p, "Invalid regular expression: regex_error(error_range): The expression contained an invalid "
              "character range, such as [b-a] in most encodings.")
