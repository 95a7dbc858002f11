# The python twin of my-import-check.zv: the offset of the first byte that
# breaks UTF-8, by the strict rules: within the bytes that a lead announces,
# the first that is no continuation byte; else (a sequence cut by the end, an
# overlong form, a surrogate, a value past U+10FFFF) the lead itself.
def utf8_error(b):
    i = 0
    while i < len(b):
        c = b[i]
        if c < 0x80:
            i += 1
            continue
        n, low = (1, 0x80) if 0xC2 <= c <= 0xDF else (2, 0x800) if 0xE0 <= c <= 0xEF else \
            (3, 0x10000) if 0xF0 <= c <= 0xF4 else (0, 0)
        if n == 0:
            return i
        value = c & (0x3F >> n)
        for k in range(1, n + 1):
            if i + k >= len(b):
                return i
            if not 0x80 <= b[i + k] <= 0xBF:
                return i + k
            value = value << 6 | (b[i + k] & 0x3F)
        if value < low or 0xD800 <= value <= 0xDFFF or value > 0x10FFFF:
            return i
        i += n + 1
    return -1


for name, data in [("short-lead.csv", b"\xf3\xea"), ("four-of-two.csv", b"ok;\xf0\xef"),
                   ("bad-second.csv", b"x\xe4\x41tail"), ("cut-lead.csv", b"ab\xe4\xb8"),
                   ("fine.csv", "é;中;😀".encode())]:
    bad = utf8_error(data)
    print(name + ": " + ("%d characters" % len(data.decode()) if bad < 0 else "File is not valid UTF-8 at byte %d" % bad))
    print("  as hex: " + ("fine" if bad < 0 else
                          "Binary data is not valid UTF-8 at byte %d and cannot be represented as a Zolv String" % bad))
print("big-export.csv: File is not valid UTF-8 at byte %d" % utf8_error(b"a" * 1048574 + b"\xf3\xea" + b"more;rows"))
