# The python twin of lambdas_string_of_values.zv; a Double's text is C's %g
# (six significant digits) with ".0" added when it has no '.', 'e' or 'E'.
def dtext(d):
    s = "%g" % d
    return s if any(c in s for c in ".eE") or s in ("inf", "-inf", "nan") else s + ".0"
print("n=" + str(-42))
print(str(4611686018427387903 * 2))
print(dtext(1.0 / 3.0))
print(dtext(3.0e20 / 3.0))
print("true" if not False else "false")
print("é" + "é")
print("t1 " + dtext(21.5) + " x" + str(4 + 1))
