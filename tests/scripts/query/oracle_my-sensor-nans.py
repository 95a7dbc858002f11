# Oracle for my-sensor-nans.zv: the queries that meet no NaN in an ordering,
# answered by python3; a NaN met in an ordering raises the query's message.
import math

log = [(1, "hall", 21.5), (2, "hall", math.nan), (3, "attic", 30.0), (4, "cellar", math.nan),
       (5, "attic", -4.0), (6, "hall", 18.0)]
RAISED = " raised NaN has no portable ZQL ordering"


def num(v):
    return "nan" if math.isnan(v) else repr(v)


def ids(rows):
    return "[" + ", ".join(str(i) for i, _, _ in rows) + "]"


def distinct(values):
    kept = []
    for v in values:
        if not any(w == v or (math.isnan(w) and math.isnan(v)) for w in kept):
            kept.append(v)
    return kept


out = [label + RAISED for label in ("warm", "not cold", "warm beside an exists", "warm, grouped",
                                    "by temperature", "hottest per room", "rooms with frost")]
measured = [r for r in log if not math.isnan(r[2])]
out.append("measured and warm: " + ids([r for r in measured if r[2] > 20.0]))
out.append("attic, then warm: " + ids([r for r in log if r[1] == "attic" and r[2] > 0.0]))
by = sorted(measured, key=lambda r: r[2])
out.append("measured by temperature: [" + ", ".join("(%d, %s)" % (i, num(c)) for i, _, c in by) + "]")
out.append("exactly 30: " + ids([r for r in log if r[2] == 30.0 or r[2] != r[2]]))
out.append("failed: " + ids([r for r in log if math.isnan(r[2])]))
values = distinct([c for _, _, c in log])
out.append("values: [" + ", ".join(num(v) for v in values) + "]")
counts = [(v, sum(1 for _, _, c in log if c == v or (math.isnan(c) and math.isnan(v)))) for v in values]
out.append("counts: [" + ", ".join("(%s, %d)" % (num(v), n) for v, n in counts) + "]")
cellar = [c for _, room, c in log if room == "cellar"]
out.append('cellar: [("cellar", %s)]' % num(cellar[0]))  # the max of one value is that value
print("\n".join(out))
