# The python twin of my-control-ranges.zv: re with its ASCII rules, after
# writing "\cX", "\0ooo", "\e", collating elements and equivalence classes
# (which re lacks) as the characters they stand for; a set at the end of a
# range and an unknown collating name are the engine's errors.
import re

RANGE = ("Invalid regular expression: regex_error(error_range): The expression contained an invalid "
         "character range, such as [b-a] in most encodings.")
COLLATE = ("Invalid regular expression: regex_error(error_collate): The expression contained an invalid "
           "collating element name.")
NAMES = {"hyphen": "-"}

class Collate(Exception):
    pass

def char(c):
    return "\\x%02x" % ord(c) if ord(c) < 0x80 else c

def rewrite(p):
    def name(m):
        text = m.group(2)
        text = NAMES.get(text, text)
        if len(text) != 1:
            raise Collate()
        return char(text)
    p = re.sub(r"\[([.=])(.+?)\1\]", name, p)
    p = re.sub(r"\\c([A-Za-z])", lambda m: "\\x%02x" % (ord(m.group(1)) & 0x1F), p)
    p = re.sub(r"\\0([0-7]{0,3})", lambda m: "\\x%02x" % int("0" + m.group(1), 8), p)
    return p.replace("\\e", "\\x1b")

def shown(p, flags, t):
    f = re.ASCII | (re.IGNORECASE if flags else 0)
    return "".join("%d..%d " % m.span() for m in re.finditer(rewrite(p), t, f))

patterns = ["[\\b-é]+", "[^\\b-é]+", "[\\cA-é]+", "[\\ca-\\cZé]+", "[\\0-é]+", "[\\0101-é]+", "[\\012é]+",
            "[[.a.]é]+", "[^[.a.]]", "[[.é.]]+", "[[.a.]-[.ü.]]+", "[[.hyphen.]é]+", "[[=é=]a]+", "[^[=é=]]+",
            "[[:alpha:].]+", "[[:digit:]é]+", "[\\e-é]+", "[\\a\\e]+", "[^\\cA\\b]+"]
texts = ["ab.c\u0008é-ü9\u0001Ax", "\u007f\u001b\u0007zé\nÉ\u0011", "A-é.ü\u0002"]
posix = {"[:alpha:]": "a-zA-Z", "[:digit:]": "0-9"}
for flags in [0, 1]:
    for p in patterns:
        for t in texts:
            q = p
            for k, v in posix.items():
                q = q.replace(k, v)
            print(flags, p, "|", shown(q, flags, t))
for p in ["[\\d-é]", "[é-\\d]", "[a-\\w]", "[\\W-é]", "[[:alpha:]-é]", "[[=a=]-é]", "[a-[=é=]]", "[\\s-z]",
          "[[.nosuch.]é]", "[[.éa.]]", "[é-\\b]", "[ü-[.a.]]", "[\\cZ-\\cA]"]:
    if re.search(r"\[=|\[:", p) and re.search(r"-\[|\]-", p):
        print(p, RANGE)  # an equivalence or named class at a range's end
        continue
    try:
        re.compile(rewrite(p))
        print(p, "compiled")
    except Collate:
        print(p, COLLATE)
    except re.error:
        print(p, RANGE)
