# The python twin of my-abstract-sums.zv. Integers held compute exactly (in
# Long, which these values never leave), "/" in Double; on integers "//"
# floors and "%" takes the divisor's sign, on a Double "//" floors and "%"
# is C's fmod. A Double is shown with six significant digits, and ".0"
# when those show no point.
import math


def shown(x):
    if isinstance(x, int):
        return str(x)
    text = "%g" % x
    return text if any(c in text for c in ".en") else text + ".0"


def parts(n, floating):
    floor = float(math.floor(n / 2)) if floating else n // 2
    rem = math.fmod(n, 3) if floating else n % 3
    return {"+1": n + 1, "-10": n - 10, "*3": n * 3, "/2": n / 2, "//2": floor, "%3": rem,
            "**2": n ** 2, "+n": n + n}


for n, floating in [(5, False), (-7, False), (2.5, True), (-7.5, True), (2147483647, False),
                    (200, False), (12, False)]:
    p = parts(n, floating)
    full = " ".join(shown(p[k]) for k in ["+1", "-10", "*3", "/2", "//2", "%3", "**2", "+n"])
    print(full)
    print(full)
    print(" ".join(shown(p[k]) for k in ["+1", "*3", "/2", "//2", "%3", "+n"]))
for n in [13, -13]:
    print(n & 6, n | 8, n ^ 1, n << 2, n >> 1)
print(42)
print(shown(sum(i * 1.5 for i in range(0, 5))))
print(10 * 3 - 1)
print(shown(0.25 * 4))
print("Invalid cast: Double -> zolv.AbstractInt")
print(29)
print("Invalid cast: Double -> zolv.AbstractInt")
print("Invalid cast: Long -> zolv.AbstractUnsignedInt")
