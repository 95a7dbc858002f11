# The python twin of my-tally.zv with its Tally.zv: one set of the file's
# variables, written by its generic functions and its class's generic
# methods, read by report(); the script's COUNT is another one.
COUNT, LAST, TOTAL, RATE, SEEN, BASE, LIMIT = 0, "none", 5, 1.5, [], 40, 3

def fmt(v):
    if isinstance(v, float): return repr(v)
    if isinstance(v, list): return "[" + ", ".join('"%s"' % x for x in v) + "]"
    return str(v)

def remember(x):
    global COUNT
    SEEN.append(str(x)); COUNT = COUNT + 10
    return str(len(SEEN)) + "/" + LAST

def bump(x):
    global COUNT, TOTAL
    COUNT += TOTAL + BASE + LIMIT; TOTAL = TOTAL * 2
    return COUNT

def report():
    return " ".join(fmt(v) for v in (COUNT, LAST, TOTAL, RATE, SEEN))

class Tally:
    def __init__(self, name): self.name = name
    def note(self, x):
        global COUNT, LAST
        COUNT += 1; LAST = self.name + ":" + str(x)
        return remember(x)
    def scaled(self, x):
        global RATE
        RATE = RATE * 2
        return RATE

script_count = 1000
t = Tally("t")
print(report())
a = remember(7); print(a, report())
a = bump("x"); print(a, report())
a = t.note("s"); print(a, report())
a = t.note(9); b = bump(2.5); print(a, b, report())
a = t.scaled(1); b = t.scaled("a"); print(fmt(a), fmt(b), report())
print(script_count)
