#!/usr/bin/env python3
"""Writes a script of COUNT module variables whose initialisers the compiler
cannot type on their own line: a size read through another variable, the
call of a function declared further down, a lambda and its call, about six
lines a variable (500 variables, some 3,000 lines).
--chain: each variable reads the one before it (v1 = v0 + ..., v2 = v1 + ...);
--independent (the default): each group reads only its own list.
--reverse: with --chain, the functions come first and read the variables
declared after them; the top level still defines them in order.
The script prints a checksum of its variables; --expect prints that checksum
as computed here, to check the compiler's output.
Usage: module-vars.py COUNT [--chain | --independent] [--expect] > vars.zv"""
import sys

args = sys.argv[1:]
count = int(next(a for a in args if not a.startswith("--")))
chain = "--chain" in args
groups = (count + 3) // 4  # four variables to a group


def script():
    out = ["# A generated script of module variables typed from other lines.", ""]
    for g in range(groups):
        prev = f"step{g - 1}" if chain and g > 0 else "0"
        out += [
            f"items{g} = [{g % 7}, {g % 5}, {g % 3 + 1}]",
            f"size{g} = items{g}.size() + {prev}",
            f"far{g} = later{g}(size{g})",
            f"twice{g} = lambda (x as Int): x * 2 + {g % 4}",
            f"step{g} = twice{g}(far{g}) % 1000",
            "",
        ]
    for g in range(groups):
        out += [f"def later{g}(n as Int) as Int:", f"    return n + {g % 9}", ""]
    out += ["check = 0"]
    for g in range(groups):
        out.append(f"check = (check + step{g} + size{g}) % 1000003")
    out.append("print(check)")
    return "\n".join(out) + "\n"


def expected():
    total = 0
    step = 0
    for g in range(groups):
        items = [g % 7, g % 5, g % 3 + 1]
        size = len(items) + (step if chain and g > 0 else 0)
        far = size + g % 9
        step = (far * 2 + g % 4) % 1000
        total = (total + step + size) % 1000003
    return f"{total}\n"


sys.stdout.write(expected() if "--expect" in args else script())
