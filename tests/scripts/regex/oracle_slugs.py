# The python twin of my-slugs.zv: re with ASCII classes (\w, \d, \s are
# ASCII only; every other character is \W, \D, \S), matching characters.
# split keeps the rest only when it is not empty, and the whole text when
# nothing matched.
import re

from oracle_split_rules import pieces

titles = ["Crème brûlée à la carte!", "Привет, мир", "日本語のテキスト", "naïve café", "Zoë & Łukasz 😀 2024", ""]
patterns = ["\\W", "[^a-z0-9]", "[^a-zà-ÿ]", "[éèêë]", "[а-яё]+", "[\\u00e0-\\u00ff]", "\\S", "\\D", "[^ ]", "[ぁ-ゖ]", "[😀-🙏]", "[^\\W\\d]", "[-é]"]
for p in patterns:
    r = re.compile(p, re.ASCII)
    for t in titles:
        print(p, "|", t, "|", r.sub(lambda m: "-", t), "|", pieces(r, t), "|", len(r.findall(t)))
