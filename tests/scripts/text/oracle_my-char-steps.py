# The expected output of my-char-steps.zv: a Char step keeps the target when
# the new code point is no Unicode scalar (above 0x10FFFF, below 0, or in
# 0xD800..0xDFFF).
CASES = [(97, 1), (1114110, 1), (1114111, 1), (1114111, 5), (0, -1), (3, -4), (55295, 1), (55295, 2),
         (57344, -1), (57344, -3), (57344, 1), (55000, 3000), (58000, -2500), (100, 200)]
MESSAGE = "Char value must be a Unicode scalar (0..0x10FFFF, excluding surrogates)"


def scalar(code):
    return 0 <= code <= 0x10FFFF and not 0xD800 <= code <= 0xDFFF


for start, delta in CASES:
    after = start + delta
    print(f"{start} {delta}: " + (f"ok {after}" if scalar(after) else f"kept {start}"))
# The module variable at U+10FFFF, stepped up.
print("top " + MESSAGE)
print(0x10FFFF)
# A field at U+10FFFF stepped by 1 (the move is not counted), then at 0
# stepped down.
print("field " + MESSAGE)
print(f"{0x10FFFF} 0")
print("field " + MESSAGE)
print("0 0")
# A member at U+D7FF stepped up into the surrogates.
print("member " + MESSAGE)
print(0xD7FF)
# A list element at U+10FFFF stepped up, a map entry at U+E000 stepped down.
print("element " + MESSAGE)
print(0x10FFFF)
print("entry " + MESSAGE)
print(0xE000)
