# The python twin of my-runaway-patterns.zv: the engine gives up on these
# searches, and the message names the pattern by its first 60 characters.
DESCRIPTION = ("regex_error(error_complexity): The complexity of an attempted match against a regular "
               "expression exceeded a pre-set level.")


def too_complex(pattern):
    shown = pattern[:60] + ("..." if len(pattern) > 60 else "")
    return 'Regular expression "%s" is too complex to match: %s' % (shown, DESCRIPTION)


for op in ["matches", "find", "findAll", "replace", "split", "matcher"]:
    print(op + ": " + too_complex("(a+)+b"))
print("literal: " + too_complex("(a|aa)*c"))
print("matches: true")
print("matches: false")
print("matches: " + too_complex("(a+)+" + "b" * 70))
print("matches: " + too_complex("(é+)+" + "ü" * 70))
