#!/usr/bin/env python3
"""Cut a failing generated program down to a small one that fails the same way.

  shrink.py --zolvw BIN --seed S-I [--known-faults] [--size F] [--regressions DIR]

The program of seed S and index I (as difftest.py names them) is
generated again and cut down greedily: whole statements and definitions
deleted, compound statements replaced by one of their blocks, catch and
finally clauses dropped, expressions replaced by one of their children of
the same type or by a plain literal. A cut is kept when the program is
still well formed (program.check), its twin stays inside the model, and
zolvw still disagrees with the twin in the same way: the same compile
error, the same wrong error, a crash, or a wrong output. The rounds go on
until no cut is kept.

With --regressions DIR the result is written there as NAME.zv with the
twin's output as NAME.out (and NAME.err with NAME.exit when the program
ends with an error), the form tests/scripts uses; give it a name that says
what it checks and a comment line before moving it into tests/scripts.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.dirname(HERE))

import generator  # noqa: E402
import program as P  # noqa: E402
import zolvtwin  # noqa: E402
from prepared_library import seed_cache_home  # noqa: E402

COMPILE_ERRORS = ("SyntaxError", "TypeError")


def signature(expected, got):
    """How zolvw's result differs from the twin's; None when they agree."""
    out, error = expected
    gout, gerror = got[0], got[1]
    if out == gout and error == gerror:
        return None
    if gerror is not None and gerror[0] in COMPILE_ERRORS and gerror != error:
        return ("compile",) + tuple(gerror)
    if gerror is not None and gerror[0] == "(run ended)":
        return ("ended",)
    if gerror != error:
        return ("error", gerror)
    return ("output",)


class Runner:
    """Runs candidate programs through zolvw in one folder and cache."""

    def __init__(self, zolvw, work):
        self.zolvw = zolvw
        self.folder = tempfile.mkdtemp(prefix="shrink-", dir=work)
        self.cache = os.path.join(self.folder, "cache")
        seed_cache_home(zolvw, self.cache, self.folder)
        self.count = 0
        import difftest
        self.env = difftest.zolv_env(self.folder, self.cache)
        self.parse_error = difftest.parse_error

    def run(self, source):
        self.count += 1
        name = "c%d.zv" % self.count
        path = os.path.join(self.folder, name)
        with open(path, "w") as f:
            f.write(source)
        try:
            proc = subprocess.run([self.zolvw, name], cwd=self.folder, env=self.env, capture_output=True, timeout=60,
                                  stdin=subprocess.DEVNULL)
        except subprocess.TimeoutExpired:
            return ("", ("(run ended)", "timeout"), "hang")
        finally:
            os.remove(path)
        out = proc.stdout.decode("utf-8", "replace")
        err = proc.stderr.decode("utf-8", "replace")
        if proc.returncode < 0:
            return (out, ("(run ended)", "signal %d" % -proc.returncode), "crash")
        if proc.returncode != 0:
            return (out, self.parse_error(err), "")
        return (out, None, "")


class Shrinker:
    def __init__(self, prog, runner, target):
        self.prog = prog
        self.runner = runner
        self.target = target
        self.tries = 0

    def still_fails(self):
        try:
            P.check(self.prog, generator.fstring_field_ok, generator.constant_value)
        except P.Invalid:
            return False
        py = self.prog.py()
        out, error, unmodelled = zolvtwin.run_twin(py)
        if unmodelled is not None:
            return False
        self.tries += 1
        got = self.runner.run(self.prog.zv())
        return signature((out, error), got) == self.target

    def attempt(self, apply, undo):
        apply()
        if self.still_fails():
            return True
        undo()
        return False

    # ---- the cuts --------------------------------------------------------

    def delete_chunks(self, block):
        """Delete runs of statements, long runs first."""
        progress = False
        n = len(block)
        size = max(1, n // 2)
        while size >= 1:
            i = 0
            while i < len(block):
                chunk = block[i:i + size]
                if any(s.kind == "final_return" for s in chunk):
                    i += 1
                    continue
                def apply(i=i, size=size):
                    del block[i:i + size]
                def undo(i=i, chunk=chunk):
                    block[i:i] = chunk
                if self.attempt(apply, undo):
                    progress = True
                else:
                    i += size
            size //= 2
        return progress

    def unwrap(self, block):
        """Put one block of a compound statement in its place."""
        progress = False
        i = 0
        while i < len(block):
            s = block[i]
            replaced = False
            for inner in s.child_blocks():
                def apply(i=i, inner=inner):
                    block[i:i + 1] = list(inner)
                def undo(i=i, inner=inner, s=s):
                    block[i:i + len(inner)] = [s]
                if self.attempt(apply, undo):
                    progress = replaced = True
                    break
            if not replaced:
                i += 1
        return progress

    def trim_compound(self, block):
        """Drop catch clauses, finally blocks, elif and else branches."""
        progress = False
        for s in block:
            if isinstance(s, P.Try):
                for j in range(len(s.catches) - 1, -1, -1):
                    if len(s.catches) == 1 and s.final is None:
                        break
                    saved = list(s.catches)
                    def apply(j=j):
                        del s.catches[j]
                    def undo(saved=saved):
                        s.catches[:] = saved
                    progress |= self.attempt(apply, undo)
                if s.final is not None and s.catches:
                    final = s.final
                    def apply():
                        s.final = None
                    def undo(final=final):
                        s.final = final
                    progress |= self.attempt(apply, undo)
            if isinstance(s, P.If):
                if s.orelse is not None:
                    orelse = s.orelse
                    def apply():
                        s.orelse = None
                    def undo(orelse=orelse):
                        s.orelse = orelse
                    progress |= self.attempt(apply, undo)
                for j in range(len(s.bodies) - 1, 0, -1):
                    saved = (list(s.exprs), list(s.bodies))
                    def apply(j=j):
                        del s.exprs[j]
                        del s.bodies[j]
                    def undo(saved=saved):
                        s.exprs[:], s.bodies[:] = saved
                    progress |= self.attempt(apply, undo)
        return progress

    def simplify_exprs(self, holder):
        """Replace each expression by a plain literal or by a child of its type."""
        progress = False
        stack = [(holder, i) for i in range(len(holder))]
        while stack:
            parent, i = stack.pop(0)
            e = parent[i]
            changed = False
            options = []
            plain = P.simplest(e.t)
            if plain is not None and "literal" not in e.tags:
                options.append(plain)
            options += [k for k in e.kids if k.t == e.t]
            for o in options:
                def apply(o=o):
                    parent[i] = o
                def undo(e=e):
                    parent[i] = e
                if self.attempt(apply, undo):
                    progress = changed = True
                    stack.insert(0, (parent, i))
                    break
            if not changed:
                stack += [(e.kids, j) for j in range(len(e.kids))]
        return progress

    def delete_definitions(self):
        progress = False
        for f in list(self.prog.functions):
            i = self.prog.functions.index(f)
            def apply(i=i):
                del self.prog.functions[i]
            def undo(i=i, f=f):
                self.prog.functions.insert(i, f)
            progress |= self.attempt(apply, undo)
        for c in list(reversed(self.prog.classes)):
            i = self.prog.classes.index(c)
            def apply(i=i):
                del self.prog.classes[i]
            def undo(i=i, c=c):
                self.prog.classes.insert(i, c)
            if self.attempt(apply, undo):
                progress = True
                continue
            for m in list(c.methods):
                j = c.methods.index(m)
                def apply(j=j, c=c):
                    del c.methods[j]
                def undo(j=j, m=m, c=c):
                    c.methods.insert(j, m)
                progress |= self.attempt(apply, undo)
        return progress

    def run(self):
        while True:
            progress = self.delete_chunks(self.prog.main)
            progress |= self.delete_definitions()
            for block in self.prog.all_blocks():
                progress |= self.delete_chunks(block)
            for block in self.prog.all_blocks():
                progress |= self.unwrap(block)
                progress |= self.trim_compound(block)
            for block in self.prog.all_blocks():
                for s in block:
                    progress |= self.simplify_exprs(s.exprs)
            for c in self.prog.classes:
                progress |= self.simplify_exprs(c.super_args)
            if not progress:
                return self.prog


def shrink_case(zolvw, case, work, log=None):
    """The smallest program the cuts reach from case's, failing as it does."""
    runner = Runner(zolvw, work)
    try:
        got = runner.run(case.zv)
        target = signature(case.expected, got)
        if target is None:
            return case.program
        s = Shrinker(case.program, runner, target)
        small = s.run()
        if log:
            log("%s: %d candidate runs" % (case.name, s.tries))
        return small
    finally:
        shutil.rmtree(runner.folder, ignore_errors=True)


def write_regression(prog, case, directory, name=None):
    """NAME.zv with its expected output (and error) in tests/scripts' form."""
    os.makedirs(directory, exist_ok=True)
    name = name or "diff_" + case.seed_text.replace("-", "_")
    out, error, unmodelled = zolvtwin.run_twin(prog.py())
    assert unmodelled is None
    with open(os.path.join(directory, name + ".zv"), "w") as f:
        f.write(prog.zv())
    with open(os.path.join(directory, name + ".out"), "w") as f:
        f.write(out)
    if error is not None:
        with open(os.path.join(directory, name + ".err"), "w") as f:
            f.write("%s: %s\n" % error)
        with open(os.path.join(directory, name + ".exit"), "w") as f:
            f.write("1\n")
    return os.path.join(directory, name + ".zv")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--zolvw", required=True)
    parser.add_argument("--seed", required=True, help="the seed text of the program, as difftest.py reports it")
    parser.add_argument("--known-faults", action="store_true")
    parser.add_argument("--size", type=float, default=1.0, help="the size the program was generated with")
    parser.add_argument("--regressions")
    parser.add_argument("--name")
    args = parser.parse_args()
    import difftest
    prog = generator.generate(args.seed, known_faults=args.known_faults, size=args.size)
    case = difftest.Case("p", args.seed, prog)
    out, error, unmodelled = zolvtwin.run_twin(case.py)
    if unmodelled is not None:
        print("the twin of this program is outside the model: " + unmodelled)
        return 1
    case.expected = (out, error)
    work = tempfile.mkdtemp(prefix="zolv-shrink-")
    try:
        small = shrink_case(os.path.abspath(args.zolvw), case, work, log=print)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(small.zv(), end="")
    print("--- python3 twin:")
    print(small.py(), end="")
    if args.regressions:
        print("written: " + write_regression(small, case, args.regressions, args.name))
    return 0


if __name__ == "__main__":
    sys.exit(main())
