#!/usr/bin/env python3
"""Random regular expressions run by Zolv scripts against python's re.

Patterns come from a grammar whose matches are never empty: literal
characters (ASCII, escaped punctuation and non-ASCII ones), classes with
ranges and negations (non-ASCII ones too), the escapes \\d \\w \\s \\D \\W \\S
and \\b, ".", the library's own \\L \\U \\H \\V \\l \\h \\P{alpha} \\X and
negated sets in classes (written out for python's re, see OWN_SHORTS), groups
and alternations, greedy and lazy repetition (lazy repetitions of
repetitions too), anchors.
Texts mix ASCII with non-ASCII letters and spaces. Each case runs findAll,
matches, replace and replaceFirst (with a template of "$" sequences), replaceLast, split and
a RegExMatcher walk (groups with their character positions), with flags 0
to 3 (bit 0 folds ASCII case; the others do nothing). Python's re under its ASCII rules is the oracle
(re.ASCII, re.IGNORECASE for flag 1); where the library's rules are its own
the oracle follows them:
  - split drops a trailing empty piece and never returns groups;
  - replaceLast puts the replacement in as written;
  - a RegExMatcher searches the rest of the text as a text of its own, so
    "^" matches where the last match ended;
  - in a replacement "$&" is the whole match, "$`" the text since the last
    match, "$'" the rest, "$1" to "$99" a group (empty when it took no part
    or does not exist), "$$" a dollar; "$0", "$00" and any other "$" stay.
Texts hold no line feed: "." stands for any character there. A case the
engine gives up on ('Regular expression "..." is too complex to match') is left
out of the comparison and counted.

Usage: regexgen.py --zolvw BIN [--seed N] [--cases N] [--per-script N]
                   [--mode jit|cache|exe|all|mixed]
"""

import random
import re
import sys

from scriptrunner import run_scripts, zolv_literal

LETTERS = ["a", "b", "c", "x", "A", "B", "Z", "0", "7", "_", "-", " ", ".", "é", "É", "ß", "€", "😀", "中",
           "\u00a0", "\u2028", "\t", "k", "K"]
ESCAPED = ["\\.", "\\-", "\\$", "\\(", "\\)", "\\[", "\\]", "\\+", "\\*", "\\?", "\\{", "\\|", "\\\\", "\\/"]
CLASSES = ["[abc]", "[a-c]", "[^a-c]", "[A-Z]", "[a-zA-Z]", "[0-9_]", "[^0-9]", "[é]", "[éÉ]", "[^é]",
           "[à-ÿ]", "[^à-ÿ]", "[a-cé€]", "[\\d.]", "[\\w-]", "[^\\s]", "[\\s\\d]", "[^\\w\\s]", "[.]", "[😀中]",
           "[^😀]", "[\\]a]", "[a\\-z]", "[k]", "[^k]"]
SHORTS = ["\\d", "\\w", "\\s", "\\D", "\\W", "\\S", "."]
# Escapes and classes python's re lacks, with what they mean there: the
# engine's lower- and upper-case letters, blanks and line breaks are ASCII,
# so each negated set holds every non-ASCII character; under case folding
# "\L" and "\U" both leave out every letter, as [^a-z] and [^A-Z] do.
OWN_SHORTS = {"\\L": "[^a-z]", "\\U": "[^A-Z]", "\\H": "[^\\t ]", "\\V": "[^\\n\\x0b\\x0c\\r]",
              "\\l": "[a-z]", "\\h": "[\\t ]", "\\P{alpha}": "[^a-zA-Z]", "\\PL": "[^a-z]", "\\X": "."}
OWN_CLASSES = {"[\\L]": "[^a-z]", "[^\\L]": "[a-z]", "[\\L\\d]": "(?:[^a-z]|\\d)", "[\\Ué]": "(?:[^A-Z]|é)",
               "[\\W\\L]": "(?:\\W|[^a-z])", "[\\L\\U]": "(?:[^a-z]|[^A-Z])", "[[:^alpha:]]": "[^a-zA-Z]",
               "[^\\H\\d]": "(?:(?![^\\t ])[^\\d])"}
OWN_TOKEN = re.compile("|".join(re.escape(t) for t in sorted(list(OWN_CLASSES) + list(OWN_SHORTS), key=len,
                                                             reverse=True)) + r"|\\.|\[(?:\\.|[^\]\\])*\]|.", re.S)


def python_pattern(pattern):
    """The pattern for python's re: the library's own escapes and classes written out."""
    return "".join(OWN_CLASSES.get(t, OWN_SHORTS.get(t, t)) for t in OWN_TOKEN.findall(pattern))


class PatternGen:
    def __init__(self, rng):
        self.r = rng

    def atom(self, depth):
        r = self.r.random()
        if r < 0.3:
            ch = self.r.choice([c for c in LETTERS if c not in " \t\u00a0\u2028.-"] + ["a", "b", "é"])
            return ch
        if r < 0.4:
            return self.r.choice(ESCAPED)
        if r < 0.55:
            return self.r.choice(CLASSES)
        if r < 0.6:
            return self.r.choice(list(OWN_CLASSES))
        if r < 0.75:
            return self.r.choice(SHORTS)
        if r < 0.8:
            return self.r.choice(list(OWN_SHORTS))
        if depth < 2 and r < 0.83:
            # a lazy repetition of a repetition: the engine's bound once gave
            # up on these over short texts
            inner = self.atom(depth + 1) + self.r.choice(["+?", "{1,2}?", "+"])
            return "(?:(?:" + inner + ")" + self.r.choice(["+?", "{1,3}?", "{2,}?"]) + ")"
        if depth < 2 and r < 0.85:
            inner = self.r.choice(["(a|b)", "(a)|b", "(a)|(b)", "(?:(x)|y)", "(é)|ß"])
            return "(?:(" + inner + ")" + self.r.choice(["+", "{1,3}", "{2}"]) + ")"
        if depth < 2 and r < 0.9:
            return "(?:" + self.r.choice(["(?=a)", "(?!a)", "(?=\\w)", "(?!\\d)", "(?<=a)", "(?<!\\w)", "(?<=[ab])", "(?<!\\s)"]) + self.atom(depth + 1) + ")"
        if depth < 2:
            alts = [self.sequence(depth + 1) for _ in range(self.r.randint(1, 3))]
            return ("(?:" if self.r.random() < 0.3 else "(") + "|".join(alts) + ")"
        return "a"

    def item(self, depth):
        q = self.r.choice(["", "", "", "+", "{1,3}", "{2}", "+?", "{1,2}?", "{2,}"])
        return self.atom(depth) + q

    def optional_item(self, depth):
        return self.atom(depth) + self.r.choice(["?", "*", "??", "*?", "{0,2}"])

    def sequence(self, depth):
        items = [self.item(depth) for _ in range(self.r.randint(1, 3))]
        if self.r.random() < 0.3:
            items.insert(self.r.randint(0, len(items)), self.optional_item(depth))
        if self.r.random() < 0.2:
            items.insert(self.r.randint(0, len(items)), self.r.choice(["\\b", "\\B", "\\B"]))
        return "".join(items)

    def pattern(self):
        p = self.sequence(0)
        if self.r.random() < 0.15:
            p = "^" + p
        if self.r.random() < 0.15:
            p = p + "$"
        return p

    def text(self):
        return "".join(self.r.choice(LETTERS) for _ in range(self.r.randint(0, 14)))


def iterate(rx, text):
    """The matches of the library's iteration (never empty in this grammar)."""
    out, pos = [], 0
    while pos <= len(text):
        m = rx.search(text, pos)
        if m is None:
            break
        assert m.end() > m.start(), "the grammar makes no empty match"
        out.append(m)
        pos = m.end()
    return out


def expand(m, replacement, previous_end):
    """The "$" sequences of a replacement, as the library expands them."""
    text, count = m.string, m.re.groups + 1
    out, i = [], 0

    def group(n):
        return (m.group(n) or "") if n < count else ""

    while i < len(replacement):
        c = replacement[i]
        nxt = replacement[i + 1] if i + 1 < len(replacement) else ""
        if c != "$" or nxt == "":
            out.append(c)
            i += 1
        elif nxt == "$":
            out.append("$")
            i += 2
        elif nxt == "&":
            out.append(m.group(0))
            i += 2
        elif nxt == "`":
            out.append(text[previous_end:m.start()])
            i += 2
        elif nxt == "'":
            out.append(text[m.end():])
            i += 2
        elif nxt.isdigit() and nxt.isascii():
            two = replacement[i + 1:i + 3]
            if len(two) == 2 and two.isdigit() and two.isascii():
                if two == "00":
                    out.append("$00")
                else:
                    out.append(group(int(two)))
                i += 3
            elif nxt == "0":
                out.append("$0")
                i += 2
            else:
                out.append(group(int(nxt)))
                i += 2
        else:
            out.append("$")
            i += 1
    return "".join(out)


REPLACEMENT_TOKENS = ["<", ">", "x", "é", "$&", "$$", "$`", "$'", "$1", "$2", "$9", "$12", "$0", "$00", "$x",
                      "$", "-", "$&$&"]


def replacement_template(rng):
    return "".join(rng.choice(REPLACEMENT_TOKENS) for _ in range(rng.randint(0, 4)))


def expected_lines(label, pattern, flags, text, rep):
    rx = re.compile(pattern, re.ASCII | (re.IGNORECASE if flags & 1 else 0))
    ms = iterate(rx, text)
    lines = [label + " F %d %s" % (len(ms), "|".join(m.group(0) for m in ms)),
             label + " M " + ("true" if rx.fullmatch(text) else "false")]
    pieces, last = [], 0
    for m in ms:
        pieces.append(text[last:m.start()] + expand(m, rep, last))
        last = m.end()
    lines.append(label + " R " + "".join(pieces) + text[last:])
    first = (text[:ms[0].start()] + expand(ms[0], rep, 0) + text[ms[0].end():]) if ms else text
    lines.append(label + " 1 " + first)
    lastm = (text[:ms[-1].start()] + rep + text[ms[-1].end():]) if ms else text
    lines.append(label + " L " + lastm)
    parts, last = [], 0
    for m in ms:
        parts.append(text[last:m.start()])
        last = m.end()
    if not ms:
        parts = [text]
    elif text[last:]:
        parts.append(text[last:])
    lines.append(label + " P %d %s" % (len(parts), "|".join(parts)))
    walk, pos = [], 0
    while pos <= len(text):
        m = rx.search(text[pos:])
        if m is None:
            break
        groups = []
        for g in range(rx.groups + 1):
            if m.start(g) < 0:
                groups.append("~:-1:-1")
            else:
                groups.append("%s:%d:%d" % (m.group(g), m.start(g) + pos, m.end(g) + pos))
        walk.append(",".join(groups))
        pos += m.end()
    lines.append(label + " G " + ";".join(walk))
    return lines


SCRIPT_HEAD = '''import zolv.regex

def show(label as String, pattern as String, flags as Int, text as String, groups as Int, rep as String):
    try:
        run(label, pattern, flags, text, groups, rep)
    catch e as RegExException:
        print(label + " ! " + e.message)

def run(label as String, pattern as String, flags as Int, text as String, groups as Int, rep as String):
    rx = RegEx(pattern, flags)
    found = rx.findAll(text)
    values = ""
    for m in found:
        if values != "":
            values = values + "|"
        values = values + m.value
    print(label + " F " + String(found.size) + " " + values)
    print(label + " M " + String(rx.matches(text)))
    print(label + " R " + rx.replace(text, rep))
    print(label + " 1 " + rx.replaceFirst(text, rep))
    print(label + " L " + rx.replaceLast(text, rep))
    parts = rx.split(text)
    joined = ""
    k = 0
    for p in parts:
        if k > 0:
            joined = joined + "|"
        joined = joined + p
        k = k + 1
    print(label + " P " + String(parts.size) + " " + joined)
    walker = rx.matcher(text)
    walk = ""
    first = true
    while walker.find():
        if not first:
            walk = walk + ";"
        first = false
        for g = 0 to groups:
            if g > 0:
                walk = walk + ","
            t = walker.group(g)
            if t == null:
                t = "~"
            walk = walk + t + ":" + String(walker.start(g)) + ":" + String(walker.end(g))
    print(label + " G " + walk)

'''


def make_script(rng, first, count):
    gen = PatternGen(rng)
    body, expected = [SCRIPT_HEAD], []
    for n in range(first, first + count):
        pattern = gen.pattern()
        flags = rng.choice([0, 1, 0, 1, 2, 3])
        text = gen.text()
        if rng.random() < 0.5:
            # a text built to hold matches: pieces that the pattern matches
            rx = re.compile(python_pattern(pattern), re.ASCII | (re.IGNORECASE if flags & 1 else 0))
            for _ in range(20):
                t = gen.text()
                if rx.search(t):
                    text = t
                    break
        label = "#%d" % n
        groups = re.compile(python_pattern(pattern)).groups
        rep = replacement_template(random.Random(n))
        body.append("show(%s, %s, %d, %s, %d, %s)\n" % (zolv_literal(label), zolv_literal(pattern), flags,
                                                        zolv_literal(text), groups, zolv_literal(rep)))
        expected.extend(expected_lines(label, python_pattern(pattern), flags, text, rep))
    return "".join(body), "\n".join(expected) + "\n"


def gave_up(line):
    """Whether an output line reports the engine giving up on the case's pattern."""
    return " ! Regular expression \"" in line and "\" is too complex to match: " in line


def without_engine_limits(want, got):
    """Both outputs without the cases the engine gave up on (a clear error, which it may raise)."""
    given_up = {line.split(" ")[0] for line in got.split("\n") if gave_up(line)}
    keep = lambda text: "\n".join(l for l in text.split("\n") if l.split(" ")[0] not in given_up)
    return keep(want), keep(got), len(given_up)


if __name__ == "__main__":
    sys.exit(run_scripts(__doc__.split("\n")[0], "my-patterns", make_script, without_engine_limits))
