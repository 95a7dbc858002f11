# Oracle for my-kept-rows.zv: the same rows and conditions in Python.
def show(values):
    return "[" + ", ".join(values) + "]"

boxes = [(i, i * 37 % 1009, "t" + str(i % 7)) for i in range(3000)]
print("every %d %d" % (len(boxes), boxes[2999][1]))
print("few " + show(str(b[0]) for b in boxes if b[1] % 97 == 5))
most = [b[1] for b in boxes if b[1] > 20]
print("most %d %d" % (len(most), sum(most)))
print("none " + show(str(b[0]) for b in boxes if b[1] > 5000))
heavy = sorted((b for b in boxes if b[1] > 900), key=lambda b: (-b[1], b[0]))[:6]
print("heavy " + show(str(b[0]) for b in heavy))
numbers = [i * 7919 % 2003 for i in range(2000)]
print("numbers " + show(str(n) for n in sorted((n for n in numbers if n < 12), reverse=True)))
holes = [None if i % 3 == 0 else (i, i % 11, "h") for i in range(1000)]
gaps = [b is None for b in holes if b is None or b[1] == 10]
print("holes %d %s %s" % (len(gaps), str(gaps[0]).lower(), str(gaps[1]).lower()))
given = show('"' + b[2] + '"' for b in boxes if b[0] % 450 == 1)
print("given " + given)
boxes = boxes[1:] + [(7777, 901, "new")]
print("changed " + show(str(b[0]) for b in boxes if b[1] > 1000 or b[0] == 7777 or b[0] == 1) + " " + given)
crates = [(i, i * 7 % 1000, "k" + str(i % 3)) for i in range(100000)]
kept = [c for c in crates if c[0] % 5 != 2]
tallies = []
for tag in sorted(set(c[2] for c in kept)):
    rows = [c for c in kept if c[2] == tag]
    tallies.append('("%s", %d, %d, %d)' % (tag, len(rows), sum(c[1] for c in rows), max(c[0] for c in rows)))
print("tallies " + show(tallies))
