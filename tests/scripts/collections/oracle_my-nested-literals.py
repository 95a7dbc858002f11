# Oracle for my-nested-literals.zv: the same steps over Python lists and
# dicts, printed as the script's lists print (no blank-free forms needed).
def show(v):
    if isinstance(v, list):
        return "[" + ", ".join(show(x) for x in v) + "]"
    if isinstance(v, str):
        return '"' + v + '"'
    return str(v)

out = []
ll = [[1], [], [2, 3]]
ll[1].append(7)
out += [show(ll), str(ll[1][0] * 6)]
mm = [[], ["a"]]
mm[0].append("b")
out.append(mm[0][0] + mm[1][0])
d = {"x": [1.5], "y": []}
d["y"].append(2.5)
out.append(str(d["y"][0] / 2.0))
s = [{"k": 1}, {}]
s[1]["j"] = 4
out.append(str(s[1]["j"] + 1))
aa = [[1], [], [2]]
aa[1].append(9)
out.append(str(aa[1][0] + 1))
ls = [[1], []]
ls[1].append(4)
out.append(str(ls[1][0] * 2))
zoo = [["rex"], [], ["fido"]]
zoo[1].append("kit")
out += [name for pen in zoo for name in pen]
ee = [[], []]
ee[0].append("any")
ee[1].append(3)
out.append(show(ee))
out.append(show([[1], [], ["a"]]))
out.append(show([5, []]))
print("\n".join(out))
