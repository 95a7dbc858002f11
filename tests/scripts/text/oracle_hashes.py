# The python twin of my-hashes.zv: FNV-1a over 64 bits, formatted unsigned.
def fnv(bs):
    h = 14695981039346656037
    for b in bs:
        h = ((h ^ b) * 1099511628211) % 2**64
    return h
for w in [[], [97], [104, 105], [122, 111, 108, 118]]:
    h = fnv(w)
    print(f"{h:x} {h:X}", f"{h:016x}", f"[{h:22d}] [{h:<21}]")
top = 2**64 - 1
print(f"{top:o}", len(f"{top:b}"), f"{float(top):.3e}", f"{top:030d}")
for u in (top, 2**63):
    print(f"{u:>21d}|{float(u):.1f}|{u:X}")
