#!/usr/bin/env python3
"""Writes my-null-orderings.out: the where clauses of my-null-orderings.zv
under three-valued truth (None is unknown: an ordering with a null operand
is unknown, not of unknown is unknown, false or unknown is unknown, and a
row is kept only when its condition is true); a member read through a null
link is null, and each row's team getter is read once per query."""

out = []


class Team:
    def __init__(self, tier, label):
        self.tier, self.label = tier, label


class Player:
    def __init__(self, pid, nick, team):
        self.id, self.nick, self._team = pid, nick, team

    @property
    def team(self):
        out.append("  team %d" % self.id)
        return self._team


def lt(a, b):
    return None if a is None or b is None else a < b


def ge(a, b):
    return None if a is None or b is None else a >= b


def t_not(x):
    return None if x is None else not x


def t_or(x, y):
    if x is True or y is True:
        return True
    return None if x is None or y is None else False


def member(obj, name):
    return None if obj is None else getattr(obj, name)


players = [Player(1, "ace", Team(1, "red")), Player(2, None, Team(2, None)), Player(3, "zed", None),
           Player(4, "bo", Team(3, "blue"))]


def run(title, condition):
    out.append(title)
    kept = [p.id for p in players if condition(p) is True]
    out.append("[" + ", ".join(str(i) for i in kept) + "]")


run("nick < m", lambda p: lt(p.nick, "m"))
run("not nick < m", lambda p: t_not(lt(p.nick, "m")))
run("m > nick", lambda p: lt(p.nick, "m"))
run("label >= blue", lambda p: ge(member(p.team, "label"), "blue"))
run("tier < 3", lambda p: lt(member(p.team, "tier"), 3))
run("not tier < 3 or nick < b", lambda p: t_or(t_not(lt(member(p.team, "tier"), 3)), lt(p.nick, "b")))
print("\n".join(out))
