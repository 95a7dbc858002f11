# The python twin of fstring-edge-formats.zv; a precision without a type is
# written as python spells the same format (".3f", and no precision for text).
n = 5
big = 9223372036854775807
neg = -9223372036854775808
u = 18446744073709551615
x = 1234.5678
s = "héllo"
print(f"[{n:.2f}] [{n:e}] [{n:%}] [{n:g}] [{big:.1f}] [{neg:x}] [{neg:b}] [{u:x}] [{u:d}] [{u:o}]")
print(f"[{x:.3f}] [{x:.0f}] [{x:.10g}] [{x:015.3f}] [{-x:015.3f}] [{x:<12.1e}] [{x:^12.2E}] [{x:G}]")
print(f"[{n:05}] [{-n:05}]")
print(f"[{s}] [{s:10}] [{s:>10}] [{s:^9}] [{s:<3}]")
print(f"[{neg:025d}] [{big:>25}] [{neg:<25}|]")
print(f"[{1e100:f}]")
print(f"[{123456789.0:g}] [{0.0001:g}] [{0.00001:g}] [{1e16:.0f}]")
print(f"[{True}] [{True:5}] [{False:>6}]".replace("True]", "true]"))
c = "é"
print(f"[{c:3}] [{c:>3}] [{c:^3}]")
