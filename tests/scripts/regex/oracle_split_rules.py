# The pieces of a text between the matches of a compiled python pattern, by
# the split rules of RegEx: every piece before a match (empty ones too), the
# rest only when it is not empty, and the whole text when nothing matched;
# each piece shown in angle brackets.
def pieces(regex, text):
    matches = list(regex.finditer(text))
    if not matches:
        return "<" + text + ">"
    found, previous = [], 0
    for m in matches:
        found.append(text[previous:m.start()])
        previous = m.end()
    if text[previous:]:
        found.append(text[previous:])
    return "".join("<" + piece + ">" for piece in found)
