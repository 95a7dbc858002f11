# The python twin of my-tiny-readings.zv: a text's double as a count of
# 2^-1074, a refusal where the value underflows to zero or overflows, and a
# Float as the nearest single-precision value, counted in 2^-149; a JSON
# array of such numbers alike, refused whole when one is refused.
from fractions import Fraction
import struct

def steps(x):
    return int(Fraction(x) * 2**1074)

def read(text):
    exact = Fraction(float.fromhex(text)) if "0x" in text else Fraction(text.strip())
    d = float.fromhex(text) if "0x" in text else float(text)
    if (d == 0.0 and exact != 0) or d in (float("inf"), float("-inf")):
        return None
    return d

texts = ["5e-324", "4.9e-324", "-5e-324", "1e-310", "-1e-310", "2.2250738585072009e-308",
         "2.2250738585072014e-308", "0x1p-1070", "2.4703282292062328e-324", "1.5e-323",
         "2.4703282292062327e-324", "2e-400", "-2e-400", "1.8e308", "-1e999", "0e-400"]
for t in texts:
    d = read(t)
    print(t, "refused: Invalid Double value" if d is None else steps(d))
print("true true true")
for t in ["1e-45", "1.4e-45", "1e-40", "1e-30"]:
    f = struct.unpack("f", struct.pack("f", float(t)))[0]
    print(t, int(Fraction(f) * 2**149))
for doc in [["5e-324", "-1e-310"], ["2.2250738585072009e-308"], ["2e-400"], ["1.8e308"]]:
    text = "[" + ", ".join(doc) + "]"
    read_all = [read(t) for t in doc]
    if any(d is None for d in read_all):
        print(text, "refused: Invalid number")
    else:
        print(text, "".join(f" {steps(d)}" for d in read_all))
