# The python twin of my-league-links.zv: None is unknown; a comparison with
# it is unknown, not of unknown is unknown, and only true keeps a row.
def path(v, *names):
    for n in names:
        if v is None: return None
        v = v.get(n)
    return v
def cmp(a, op, b):
    if a is None or b is None: return None
    return {">": a > b, "<": a < b, "==": a == b}[op]
def NOT(x): return None if x is None else not x
def OR(x, y):
    if x is True or y is True: return True
    return None if x is None or y is None else False
def AND(x, y):
    if x is False or y is False: return False
    return None if x is None or y is None else True
north = {"name": "north"}
players = [{"name": "ann", "team": {"name": "red", "rank": 3, "league": north}},
           {"name": "ben", "team": None},
           {"name": "cat", "team": {"name": "blue", "rank": 7, "league": None}},
           {"name": "dan", "team": {"name": "gold", "rank": 5, "league": north}}]
def show(pred, ordered=False):
    names = [p["name"] for p in players if pred(p) is True]
    if ordered: names.sort()
    print("[" + ", ".join('"' + n + '"' for n in names) + "]")
show(lambda p: cmp(path(p, "team", "rank"), ">", 4999999999))
show(lambda p: cmp(path(p, "team", "rank"), ">", 4), True)
show(lambda p: NOT(cmp(path(p, "team", "rank"), ">", 4)))
show(lambda p: OR(cmp(path(p, "team", "rank"), ">", 4), cmp(p["name"], "==", "ben")), True)
show(lambda p: cmp(path(p, "team", "league", "name"), "==", "north"), True)
show(lambda p: AND(cmp(path(p, "team", "rank"), "<", 6000000000), p["team"] is not None), True)
# the join: each player with the team of its name ("blue" for ben)
teams = [{"name": "red", "rank": 3, "league": north}, {"name": "blue", "rank": 7, "league": None}]
rows = []
for p in players:
    team_name = p["team"]["name"] if p["team"] else "blue"
    for t in teams:
        if t["name"] == team_name and NOT(cmp(path(t, "league", "name"), "<", "n")) is True:
            rows.append((p["name"], t["name"]))
print("[" + ", ".join(f'("{a}", "{b}")' for a, b in sorted(rows)) + "]")
