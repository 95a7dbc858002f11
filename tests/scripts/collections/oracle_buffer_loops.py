# The expected output of buffer_loops.zv.
o = []
def bump(xs):
    xs[0] += 10
rs = [1, 2, 3]
while rs[0] < 5:
    rs[0] += 1
o.append(str(rs))
rs = [1, 2, 3]
for i in range(1, 4):
    o.append(str(rs[1]))
    rs[1] = rs[1] * 2
o.append(str(rs))
ds = [0.5, 1.5]
for w in ["a", "b"]:
    o.append(str(len(ds)))
    o.append(str(sum(ds)))
    ds.append(2.0)
o.append(str(ds))
rs = [1, 2, 3]
for k in range(3):
    o.append(str(rs[0]))
    bump(rs)
o.append(str(rs))
rs = [3, 2, 1]
for i in range(2):
    o.append(str(rs[0]))
    rs.sort()
    rs[0] = 9
o.append(str(rs))
for grow in [True, False]:
    rs = [1, 2, 3]
    if grow:
        rs.append(4)
    o.append(str(len(rs)))
    o.append(str(rs[-1]))
print("\n".join(o))
