# Oracle for my-sensor-json.zv: a Float written as JSON takes the shortest
# digits that read back as the same single-precision value, laid out as the
# shorter of plain and exponent notation (plain on a tie, exponent with a
# sign and at least two digits), with ".0" added to a text without "." or
# "e"; a Double keeps its own shortest digits.
import json
import struct


def single(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def float_text(x):
    x = single(x)
    if x == 0:
        return "-0.0" if str(x).startswith("-") else "0.0"
    for precision in range(1, 10):
        digits = "%.*e" % (precision - 1, x)
        if single(float(digits)) == x:
            break
    sign = "-" if digits.startswith("-") else ""
    mantissa, exponent = digits.lstrip("-").split("e")
    exponent = int(exponent)
    figures = mantissa.replace(".", "").rstrip("0") or "0"
    scientific = figures[0] + ("." + figures[1:] if len(figures) > 1 else "")
    scientific += "e%s%02d" % ("-" if exponent < 0 else "+", abs(exponent))
    if exponent >= 0:
        whole = figures[: exponent + 1].ljust(exponent + 1, "0")
        rest = figures[exponent + 1:]
        plain = whole + ("." + rest if rest else "")
    else:
        plain = "0." + "0" * (-exponent - 1) + figures
    text = plain if len(plain) <= len(scientific) else scientific
    if not any(c in text for c in ".eE"):
        text += ".0"
    return sign + text


readings = [0.1, 2.5, 1234567.0, 3.4028235e38, 1e-7, 16777216.0, 0.3, -1.5, 1.0 / 3.0, 100.0]
out = ["[" + ",".join(float_text(r) for r in readings) + "]"]
# A sensor: Float and Double fields, written and unwritten.
out.append('{"name":"t1","gain":%s,"offset":0.0,"scale":0.1,"count":0,"on":false}' % float_text(0.1))
out.append('{"name":"t2","gain":%s,"offset":%s,"scale":0.7,"count":3,"on":true}' % (float_text(1.0 / 3.0), float_text(2.5)))
out.append('{"a":%s,"b":[%s]}' % (float_text(0.2), float_text(1e20)))
out.append(float_text(0.1))
out.append(json.dumps(0.1))
# Characters: a written letter, then the unwritten ones, whose code 0 has no text.
out.append('{"id":7,"grade":"b","mark":"q"}')
out.append("char: U+0000 cannot be stored in a String")
out.append("unit: U+0000 cannot be stored in a String")
out.append("zero: U+0000 cannot be stored in a String")
print("\n".join(out))
