# The expected output of my-codeunit-steps.zv: a CodeUnit step keeps the
# target when the new value is outside 0..0xFFFF.
CASES = [(97, 1), (65534, 1), (65535, 1), (65535, 7), (0, -1), (3, -4), (55295, 1), (57343, 1), (1, -1),
         (60000, 5535), (60000, 5536), (100, -100)]
MESSAGE = "CodeUnit code unit out of range (0..0xFFFF)"


def unit(value):
    return 0 <= value <= 0xFFFF


for start, delta in CASES:
    after = start + delta
    print(f"{start} {delta}: " + (f"ok {after}" if unit(after) else f"kept {start}"))
# The module variable at 0xFFFF stepped up (kept), then down.
print("top " + MESSAGE)
print(0xFFFF)
print(0xFFFF - 1)
# A field at 0xFFFF stepped by 1 (the move is not counted), then at 0
# stepped down.
print("field " + MESSAGE)
print(f"{0xFFFF} 0")
print("field " + MESSAGE)
print("0 0")
# A member at 0xFFFF stepped up, then summed with 2.
print("member " + MESSAGE)
print(0xFFFF)
print("member " + MESSAGE)
print(0xFFFF)
# A list element at 0xFFFF stepped up, a map entry at 0 stepped down.
print("element " + MESSAGE)
print(0xFFFF)
print("entry " + MESSAGE)
print(0)
