# The python twin of string_slice_assignment.zv: each string slice
# assignment is done on the list of the string's characters; a range whose
# stop lies before its start takes only an empty value (the list natives
# refuse a longer one with "Invalid slice assignment range").
def assign(s, sl, value):
    chars = list(s)
    chars[sl] = list(value)
    return "".join(chars)
for start, stop, step, value in [(4, 1, 1, ""), (10, 20, 1, "Z"), (-100, 2, 1, ""), (1, -1, 1, "—"), (-2, 100, 1, "xyz")]:
    print(assign("añb→c€d", slice(start, stop, step), value))
print(assign("añb→c€d", slice(None, None, -1), "1234567"))
print(assign("añb→c€d", slice(1, None, 2), "XYZ"))
print(assign("héllo", slice(-1, 0, -2), "ab"))
print(assign("héllo", slice(5, 0, -1), "wxyz"))
print(assign("héllo", slice(3, 3, 2), ""))
print("refused:", "Invalid slice assignment range")
for sl in (slice(None, None, 2), slice(None, None, 0)):
    try:
        assign("héllo", sl, "x")
    except ValueError as e:
        print("refused:", "slice step cannot be zero" if sl.step == 0 else "extended slice assignment requires the same number of values")
print("héllo")

# A long text: the result is made once, not a character at a time.
long = list("ab" * 200000)
long[::2] = "x" * 200000
long = "".join(long)
print(len(long))
print(long[0:6] + " " + long[399994:400000])
