# Oracle for my-meter-json.zv: Python's json reads whole numbers exactly; a
# field takes a number only inside its type's range.
import json

RANGES = {"serial": ("ULong", 0, 2 ** 64 - 1), "offset": ("Long", -2 ** 63, 2 ** 63 - 1),
          "count": ("Int", -2 ** 31, 2 ** 31 - 1), "slot": ("UInt", 0, 2 ** 32 - 1)}


def read_back(text):
    fields = json.loads(text)
    for name in ("serial", "offset", "count", "slot"):
        kind, low, high = RANGES[name]
        value = fields[name]
        # The reader itself takes whole numbers from -2^63 to 2^64 - 1.
        if not -2 ** 63 <= value <= 2 ** 64 - 1:
            raise ValueError("JSONParseException: Invalid number")
        if not low <= value <= high:
            raise ValueError("ValueException: Invalid %s value" % kind)
    return fields


out = []
for serial in (0, 2 ** 63 - 1, 2 ** 63, 2 ** 64 - 1):
    m = {"serial": serial, "offset": -5, "count": 7, "slot": 4000000000}
    text = json.dumps(m, separators=(",", ":"))
    b = read_back(text)
    out.append("%s -> %d %s %d %d %d" % (text, b["serial"], str(b["serial"] == serial).lower(), b["offset"], b["count"], b["slot"]))
for fields in ({"serial": -1}, {"offset": 2 ** 63}, {"count": 2 ** 64 - 1}, {"count": 2 ** 31}, {"slot": -1},
               {"slot": 2 ** 32}, {"serial": 2 ** 64}):
    m = {"serial": 0, "offset": 0, "count": 0, "slot": 0}
    m.update(fields)
    try:
        b = read_back(json.dumps(m, separators=(",", ":")))
        out.append("read %d %d %d %d" % (b["serial"], b["offset"], b["count"], b["slot"]))
    except ValueError as e:
        out.append(str(e))
print("\n".join(out))
