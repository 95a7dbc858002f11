#!/usr/bin/env python3
"""The member-call forms side by side: one fixture class and one table of
calls, each call written three ways (a.m(...) on a variable, (a).m(...)
through the member operator, this.m(...) inside a method of the class). The
three programs run through the real zolvw (in a fresh home and cache); each
must print, line for line, the value this table expects, so the three forms
choose the same overload, bind the same arguments and give the same output.

  member_call_forms.py --zolvw BIN [--keep DIR]
"""
import argparse
import os
import pathlib
import subprocess
import sys
import tempfile

# Overloads by type, a UInt-only method, named and default arguments, an
# override reached from the base's method, a String and a Boolean result, a
# variadic tail (the call packed by name and position).
FIXTURE = """\
class Base:
    kind() as String:
        return "base"
    twice(x as Int) as Int:
        return x * 2

class Probe extends Base:
    pick(x as Int) as String:
        return "Int"
    pick(x as String) as String:
        return "String"
    pick(x as Double) as String:
        return "Double"
    scale(x as UInt) as Int:
        return 100
    diff(a as Int, b as Int) as Int:
        return a - b
    label(text as String, times as Int = 2) as String:
        return text + "*" + times.toString()
    kind() as String:
        return "probe"
    positive(x as Int) as Boolean:
        return x > 0
    many(first as Int, rest... as Int) as Int:
        return first * 10
    run() as Int:
{this_calls}
        return 0

a = Probe()
{outside_calls}
"""

# (arguments of the call as written, expected printed line)
CALLS = [
    ("pick(5)", "Int"),
    ('pick("x")', "String"),
    ("pick(2.5)", "Double"),
    ("scale(5)", "100"),
    ("diff(10, 4)", "6"),
    ("diff(b = 4, a = 10)", "6"),
    ("diff(a = 1, b = 10)", "-9"),
    ('label("x")', "x*2"),
    ('label("y", 3)', "y*3"),
    ('label(times = 4, text = "z")', "z*4"),
    ("kind()", "probe"),
    ("twice(21)", "42"),
    ("positive(-3)", "false"),
    ("many(1, 2, 3)", "10"),
    ("many(7)", "70"),
]

FORMS = {
    "variable": ("a.{call}", False),
    "member operator": ("(a).{call}", False),
    "this": ("this.{call}", True),
}


def program(form):
    pattern, inside = FORMS[form]
    lines = [f"print({pattern.format(call=call)})" for call, _ in CALLS]
    if inside:
        return FIXTURE.format(this_calls="\n".join("        " + line for line in lines), outside_calls="a.run()")
    return FIXTURE.format(this_calls="        pass", outside_calls="\n".join(lines))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zolvw", required=True)
    parser.add_argument("--keep")
    args = parser.parse_args()
    expected = [line for _, line in CALLS]
    failures = 0
    with tempfile.TemporaryDirectory() as scratch:
        directory = pathlib.Path(args.keep or scratch)
        directory.mkdir(parents=True, exist_ok=True)
        environment = dict(os.environ, HOME=str(directory), XDG_CACHE_HOME=str(directory / ".cache"))
        for index, form in enumerate(FORMS):
            source = directory / f"forms{index}.zv"
            source.write_text(program(form), encoding="utf-8")
            ran = subprocess.run([os.path.abspath(args.zolvw), source.name], cwd=directory, env=environment,
                                 capture_output=True, text=True, timeout=300)
            # The first run of a fresh cache announces the library build.
            got = [line for line in ran.stdout.splitlines() if not line.startswith("[zolv]")]
            if ran.returncode != 0 or got != expected:
                failures += 1
                print(f"FAIL {form}: exit {ran.returncode}\n{ran.stderr}", file=sys.stderr)
                for (call, want), line in zip(CALLS, got + [None] * len(CALLS)):
                    if line != want:
                        print(f"  {call}: expected {want!r}, got {line!r}", file=sys.stderr)
    if failures:
        return 1
    print(f"{len(FORMS)} forms x {len(CALLS)} calls agree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
