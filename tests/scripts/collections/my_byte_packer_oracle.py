# The python twin of my-byte-packer.zv: a store checks the element's range
# and raises before the element changes.
RANGES = {"Byte": (0, 255), "SByte": (-128, 127), "Short": (-32768, 32767),
          "UInt": (0, 2**32 - 1), "Int": (-2**31, 2**31 - 1), "Long": (-2**63, 2**63 - 1)}
class Invalid(Exception): pass
def store(arr, kind, i, v):
    lo, hi = RANGES[kind]
    if not lo <= v <= hi: raise Invalid(f"Invalid {kind} value")
    arr[i] = v
def attempt(name, f):
    try:
        f(); print(name + ": stored")
    except Invalid as e:
        print(name + ": " + str(e))
bytes_, count = [0] * 6, [0]
def put(v):
    store(bytes_, "Byte", count[0], v); count[0] += 1
def put_word(v):
    put(v >> 8); put(v & 255)
put_word(0x1234); put(200 + 55)
attempt("put 256", lambda: put(256)); attempt("put -1", lambda: put(-1))
put_word(513)
print(count[0], *bytes_)
shorts, n = [0] * 3, 32767
store(shorts, "Short", 0, n); store(shorts, "Short", 1, -n - 1); store(shorts, "Short", 2, 5)
attempt("short 32768", lambda: store(shorts, "Short", 2, n + 1))
print(*shorts)
words, ints, big, k = [0, 0], [0, 0], 4000000000, 7
store(words, "UInt", 0, big); store(words, "UInt", 1, k * 3); store(ints, "Int", 0, k); store(ints, "Int", 1, -3)
shown = ""
try: store(ints, "Int", 1, big)
except Invalid as e: shown = str(e)
try: store(words, "UInt", 1, k - 8)
except Invalid as e: shown += ", " + str(e)
longs = [0]; store(longs, "Long", 0, big)
print(f"{words[0]} {words[1]} {ints[0]} {ints[1]} {longs[0]} {shown}")
items = [0, 0]
store(items, "SByte", 0, -128)
attempt("sbyte 128", lambda: store(items, "SByte", 1, 128))
print(*items)
