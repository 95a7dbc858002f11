# (label, a expression, b expression, tolerance or None); a and b as Zolv
# expressions over big = 1e308 (infinity = big * 10.0, notANumber = infinity - infinity) and their
# Python values.
INF = float("inf")
CASES = [
    ("sum of tenths", "0.1 + 0.2", 0.1 + 0.2, "0.3", 0.3, None),
    ("one and a step past the limit", "1.0", 1.0, "1.0 + 1.0e-12", 1.0 + 1.0e-12, None),
    ("one and half the limit", "1.0", 1.0, "1.0 + 5.0e-13", 1.0 + 5.0e-13, None),
    ("small values keep the plain limit", "1.0e-13", 1.0e-13, "0.0", 0.0, None),
    ("small values past the plain limit", "2.0e-12", 2.0e-12, "0.0", 0.0, None),
    ("thousands scale the limit", "1000.0", 1000.0, "1000.0 + 5.0e-10", 1000.0 + 5.0e-10, None),
    ("thousands past the scaled limit", "1000.0", 1000.0, "1000.0 + 2.0e-9", 1000.0 + 2.0e-9, None),
    ("equal infinities", "infinity", INF, "infinity", INF, None),
    ("opposite infinities", "infinity", INF, "-infinity", -INF, None),
    ("infinity and a large value", "infinity", INF, "big", 1e308, None),
    ("two NaN", "notANumber", float("nan"), "notANumber", float("nan"), None),
    ("NaN and zero", "notANumber", float("nan"), "0.0", 0.0, None),
    ("absolute tolerance inside", "10.0", 10.0, "10.4", 10.4, 0.5),
    ("absolute tolerance at its edge", "10.0", 10.0, "10.5", 10.5, 0.5),
    ("absolute tolerance outside", "10.0", 10.0, "10.6", 10.6, 0.5),
    ("absolute tolerance is not scaled", "1000.0", 1000.0, "1000.5", 1000.5, 0.1),
    ("infinities with a tolerance", "infinity", INF, "infinity", INF, 0.5),
]

def approximately_equal(a, b, t, scaled):
    """The formula of approximate equality, as the language defines it."""
    if a == b:
        return True
    limit = t * max(abs(a), abs(b), 1.0) if scaled else t
    finite = abs(a) < INF and abs(b) < INF
    return abs(a - b) <= limit and finite

# python3 errors_assert_equality_oracle.py zv   writes the program,
# python3 errors_assert_equality_oracle.py out  its expected output.
if __name__ == "__main__":
    import sys
    if sys.argv[1] == "zv":
        print("# assertEquals of two Doubles: equal, or both finite and apart by at most")
        print("# 1e-12 times the larger magnitude (at least 1.0); with a third argument")
        print("# that tolerance, unscaled. The .out is the formula's answer, computed in")
        print("# Python beside these cases (errors_assert_equality_oracle.py).")
        print("big = 1e308")
        print("infinity = big * 10.0")
        print("notANumber = infinity - infinity")
        print()
        print("def check(label as String, a as Double, b as Double):")
        print("    try:")
        print("        Assert.assertEquals(a, b)")
        print("        print(label + \": equal\")")
        print("    catch AssertionError:")
        print("        print(label + \": differ\")")
        print()
        print("def within(label as String, a as Double, b as Double, t as Double):")
        print("    try:")
        print("        Assert.assertEquals(a, b, t)")
        print("        print(label + \": equal\")")
        print("    catch AssertionError:")
        print("        print(label + \": differ\")")
        print()
        for label, ae, a, be, b, t in CASES:
            if t is None:
                print(f'check("{label}", {ae}, {be})')
            else:
                print(f'within("{label}", {ae}, {be}, {t!r})')
    else:
        for label, ae, a, be, b, t in CASES:
            ok = approximately_equal(a, b, 1e-12 if t is None else t, t is None)
            print(f"{label}: {'equal' if ok else 'differ'}")
