#!/usr/bin/env python3
"""Checks how difftest.run_list, which querydiff.py and difftest.py run
their scripts through, treats a run list that runs out of time.

A stand-in for zolvw runs the lists: it prints what zolvw prints for a run
list, and each script's first line tells it what to do (sleep a while, hang,
end by a signal). With a list's time far below what its scripts take (as a
loaded machine makes it), every script must still get its own output and no
error; a script that hangs must be blamed alone, one that ends the process
too, and the others must still run.

Usage: run_list_timing_check.py
"""
import os
import shutil
import stat
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import difftest  # noqa: E402

STAND_IN = r'''#!%s
import os, signal, sys, time
if sys.argv[1:2] != ["--run-list"]:
    sys.exit(0)
names = [l.strip() for l in open(sys.argv[2]) if l.strip()]
for n in names:
    print("Running %%s..." %% n, flush=True)
    what = open(n).readline().split()
    if what[0] == "sleep":
        time.sleep(float(what[1]))
    elif what[0] == "hang":
        time.sleep(100000)
    elif what[0] == "crash":
        os.kill(os.getpid(), signal.SIGSEGV)
    print("ok " + n, flush=True)
print("Test summary: %%d/%%d passed." %% (len(names), len(names)), flush=True)
'''


class Case:
    def __init__(self, name):
        self.name = name


def run(work, zolvw, scripts, index):
    cases = []
    for name, line in scripts:
        with open(os.path.join(work, name + ".zv"), "w") as f:
            f.write(line + "\n")
        cases.append(Case(name))
    return difftest.run_list(zolvw, cases, work, index)


def main():
    work = tempfile.mkdtemp(prefix="zolv-run-list-timing-")
    problems = []
    try:
        zolvw = os.path.join(work, "zolvw")
        with open(zolvw, "w") as f:
            f.write(STAND_IN % sys.executable)
        os.chmod(zolvw, os.stat(zolvw).st_mode | stat.S_IXUSR)
        # The stand-in needs no library cache.
        difftest.seed_cache_home = lambda *args: False

        # Lists of 0.3 s a script, scripts of 1 s: every list runs out of
        # time, while a script alone has all the time it needs.
        difftest.LIST_START_SECONDS, difftest.SCRIPT_SECONDS, difftest.LIST_TIMEOUT = 0, 0.3, 60
        slow = [("s%d" % i, "sleep 1") for i in range(3)]
        got = run(work, zolvw, slow, 0)
        for name, _ in slow:
            want = ("ok %s.zv\n" % name, None, "")
            if got.get(name) != want:
                problems.append("slow list: %s gave %r, want %r" % (name, got.get(name), want))

        # A script that hangs takes the blame once it ran out of the time it
        # has alone; one that ends zolvw at once; the others run.
        difftest.SCRIPT_SECONDS, difftest.LIST_TIMEOUT = 2, 10
        mixed = [("a", "sleep 0"), ("h", "hang"), ("b", "sleep 0"), ("c", "crash"), ("d", "sleep 0")]
        got = run(work, zolvw, mixed, 1)
        for name in ("a", "b", "d"):
            if got.get(name) != ("ok %s.zv\n" % name, None, ""):
                problems.append("mixed list: %s gave %r" % (name, got.get(name)))
        hang = got.get("h")
        if hang is None or hang[1] is None or not hang[1][1].startswith("the program took more than 10 s"):
            problems.append("mixed list: the hanging script gave %r" % (hang,))
        crash = got.get("c")
        if crash is None or crash[1] is None or not crash[1][1].startswith("zolvw ended with signal %d" % 11):
            problems.append("mixed list: the crashing script gave %r" % (crash,))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for p in problems:
        print("FAIL " + p)
    print("run list timing: %d problems" % len(problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
