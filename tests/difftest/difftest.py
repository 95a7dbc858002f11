#!/usr/bin/env python3
"""Differential test: generated Zolv programs against their python3 twins.

  difftest.py --zolvw BIN [--seed S] [--programs N] [--jobs J] [--work DIR]
              [--executables] [--cached] [--known-faults] [--size F] [--shrink]
              [--regressions DIR] [--only NAME ...]

Program i of seed S is generated from the text "S-i" (generator.py), so a
seed and an index name one program for good. Each program is written as
pI.zv beside its twin pI.py; the twins run in this process (zolvtwin.py)
and their output is what the Zolv program must print. A twin that leaves
what the model covers is replaced by the next variant of its seed
("S-i-1", ...). All Zolv programs run through `zolvw --run-list`, in J
lists side by side, each in a cache home of its own; a list that ends
early (a crash, a hang) goes on with its remaining programs in a new list,
and a program that was running when its list ran out of time first runs
again alone.

A program fails when its standard output differs from its twin's, or when
it ends with an error that the twin does not end with (type and message),
or the other way round. With --shrink every failure is cut down by
shrink.py to a small program that still fails the same way; with
--regressions DIR it is written there as NAME.zv with NAME.out (and
NAME.err / NAME.exit when it ends with an error), in the form of
tests/scripts. --executables also builds each program with `zolvw -x` and
runs the executable (slower). --cached runs every list a second time,
from the cache its first run filled, and compares that run too.

The number of programs is --programs, else ZOLV_DIFF_PROGRAMS, else 300;
the seed --seed, else ZOLV_DIFF_SEED, else 1. Exit 0 when every program
agrees, 1 otherwise.
"""
import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.dirname(HERE))

import generator  # noqa: E402
import zolvtwin  # noqa: E402
from prepared_library import seed_cache_home  # noqa: E402

VARIANTS = 8
LIST_TIMEOUT = 240  # a run list's time at most, and a program's time alone
LIST_START_SECONDS = 20  # a run list's time before its first script
SCRIPT_SECONDS = 5  # a run list's time per script, below LIST_TIMEOUT
PROGRAM_TIMEOUT = 60


class Case:
    def __init__(self, name, seed_text, program):
        self.name = name
        self.seed_text = seed_text
        self.program = program
        self.zv = program.zv()
        self.py = program.py()
        self.expected = None  # (stdout, error or None)
        self.got = None  # (stdout, error or None, note)


def make_case(name, seed_text, known_faults, size=1.0):
    """The first variant of the seed whose twin stays inside the model."""
    notes = []
    for attempt in range(VARIANTS):
        text = seed_text if attempt == 0 else "%s-%d" % (seed_text, attempt)
        program = generator.generate(text, known_faults=known_faults, size=size)
        case = Case(name, text, program)
        out, error, unmodelled = zolvtwin.run_twin(case.py, name + ".py")
        if unmodelled is None:
            case.expected = (out, error)
            return case, notes
        if unmodelled.startswith("twin fault"):
            notes.append("%s (%s): %s" % (name, text, unmodelled))
    return None, notes


def zolv_env(work, cache):
    env = {k: v for k, v in os.environ.items() if not k.startswith(("ZOLV", "ZLASSPATH"))}
    env.pop("XDG_CACHE_HOME", None)
    env.update(HOME=work, ZOLV_CACHE_HOME=cache)
    return env


ERROR_LINE = re.compile(r'^Exception in thread "main" ([\w.$]+): ?(.*)$')
EMPTY_MESSAGE_LINE = re.compile(r'^Exception in thread "main" ([\w.$]+)$')


def parse_error(block):
    """(simple type name, message) of the error a failed script's stderr block reports, or the block itself."""
    lines = block.split("\n")
    for i, line in enumerate(lines):
        m = ERROR_LINE.match(line)
        if m:
            message = [m.group(2)]
            for more in lines[i + 1:]:
                if more.startswith("    at ") or more.startswith("    while ") or more.startswith("FAILED: "):
                    break
                message.append(more)
            return (m.group(1).split(".")[-1], "\n".join(message))
    return ("?", block.strip())


def parse_run_list(stdout, stderr, names):
    """Each script's output and error from one run list's texts."""
    outputs = {}
    order = []
    current = None
    buf = []
    for line in stdout.splitlines(keepends=True):
        m = re.match(r"^Running (\S+)\.\.\.\n$", line)
        if m and m.group(1) in names:
            if current is not None:
                outputs[current] = "".join(buf)
            current = m.group(1)
            order.append(current)
            buf = []
            continue
        if line.startswith("Test summary: ") and current is not None and current == names[-1]:
            outputs[current] = "".join(buf)
            current = None
            continue
        buf.append(line)
    if current is not None:
        outputs[current] = "".join(buf)
    errors = {}
    block = []
    for line in stderr.splitlines(keepends=True):
        if line.startswith("FAILED: "):
            errors[line[len("FAILED: "):].strip()] = "".join(block)
            block = []
        else:
            block.append(line)
    return outputs, errors, order


def run_list(zolvw, cases, work, index, again=False):
    """Run the cases' programs in run lists until every one has a result.
    again: run them in the folders (and from the caches) of an earlier run.

    A list's time is a sum of its programs' times, which a loaded machine
    stretches for all of them alike: when it runs out, the program that was
    running is not blamed for it but runs again in a list of its own, with
    the whole list's time; only a program that runs out of that time alone
    (or ends zolvw) takes the blame."""
    results = {}
    pending = list(cases)
    alone = None  # the case to run in a list of its own next, after a list ran out of time
    round_ = 0
    while pending:
        folder = os.path.join(work, "list%d-%d" % (index, round_))
        cache = os.path.join(folder, "cache")
        if not (again and os.path.isdir(cache)):
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
            seed_cache_home(zolvw, cache, folder)
        batch = [alone] if alone is not None else pending
        names = []
        for c in batch:
            shutil.copy(os.path.join(work, c.name + ".zv"), os.path.join(folder, c.name + ".zv"))
            names.append(c.name + ".zv")
        with open(os.path.join(folder, "list.txt"), "w") as f:
            f.write("".join(n + "\n" for n in names))
        timeout = LIST_TIMEOUT if alone is not None else min(LIST_TIMEOUT, LIST_START_SECONDS + SCRIPT_SECONDS * len(names))
        note = ""
        try:
            proc = subprocess.run([zolvw, "--run-list", "list.txt"], cwd=folder, env=zolv_env(folder, cache),
                                  capture_output=True, timeout=timeout, stdin=subprocess.DEVNULL)
            stdout, stderr, code = proc.stdout.decode("utf-8", "replace"), proc.stderr.decode("utf-8", "replace"), proc.returncode
        except subprocess.TimeoutExpired as e:
            stdout = (e.stdout or b"").decode("utf-8", "replace")
            stderr = (e.stderr or b"").decode("utf-8", "replace")
            code = None
            note = ("the program took more than %g s" if alone is not None else "the run list took more than %g s") % timeout
        outputs, errors, order = parse_run_list(stdout, stderr, names)
        complete = code is not None and stdout.rstrip("\n").splitlines()[-1:] and \
            stdout.rstrip("\n").splitlines()[-1].startswith("Test summary: ")
        round_ += 1
        if complete:
            for c in batch:
                n = c.name + ".zv"
                err = errors.get(n)
                results[c.name] = (outputs.get(n, ""), parse_error(err) if err is not None else None, "")
            pending = [c for c in pending if c.name not in results]
            alone = None
            continue
        # The list ended early: the programs before the last one that started are done.
        last = order[-1] if order else names[0]
        done = names[:names.index(last)]
        for n in done:
            err = errors.get(n)
            results[n[:-3]] = (outputs.get(n, ""), parse_error(err) if err is not None else None, "")
        if code is None and alone is None:
            alone = next(c for c in batch if c.name + ".zv" == last)
        else:
            why = note or "zolvw ended with %s" % (code if code >= 0 else "signal %d" % -code)
            tail = stderr[-2000:]
            results[last[:-3]] = (outputs.get(last, ""), ("(run ended)", why + "\n" + tail), why)
            alone = None
        pending = [c for c in pending if c.name not in results]
    return results


def run_executable(zolvw, case, work):
    """Build the case with -x and run it: (stdout, error, note)."""
    folder = os.path.join(work, "x-" + case.name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    cache = os.path.join(folder, "cache")
    seed_cache_home(zolvw, cache, folder)
    env = zolv_env(folder, cache)
    shutil.copy(os.path.join(work, case.name + ".zv"), folder)
    try:
        built = subprocess.run([zolvw, "-x", case.name + ".zv"], cwd=folder, env=env, capture_output=True, timeout=300,
                               stdin=subprocess.DEVNULL)
    except subprocess.TimeoutExpired:
        return ("", ("(build)", "zolvw -x took too long"), "build")
    if built.returncode != 0:
        return (built.stdout.decode("utf-8", "replace"), parse_error(built.stderr.decode("utf-8", "replace")), "build")
    try:
        proc = subprocess.run([os.path.join(folder, case.name)], cwd=folder, env=env, capture_output=True,
                              timeout=PROGRAM_TIMEOUT, stdin=subprocess.DEVNULL)
    except subprocess.TimeoutExpired:
        return ("", ("(run ended)", "the executable took too long"), "hang")
    err = proc.stderr.decode("utf-8", "replace")
    error = parse_error(err) if proc.returncode != 0 else None
    # An executable prints the type alone for an error without a message,
    # where a run under zolvw reports the failed run's text.
    if error is not None and error[0] == "?":
        head = EMPTY_MESSAGE_LINE.match(err.split("\n", 1)[0])
        if head:
            error = (head.group(1).split(".")[-1], "Script execution failed")
    if proc.returncode < 0:
        error = ("(run ended)", "signal %d" % -proc.returncode)
    return (proc.stdout.decode("utf-8", "replace"), error, "")


def same(expected, got):
    out, error = expected
    gout, gerror = got[0], got[1]
    return out == gout and error == gerror


def describe(case, got, label="zolvw"):
    lines = ["MISMATCH %s (seed %r)%s" % (case.name, case.seed_text, "" if label == "zolvw" else " [" + label + "]")]
    exp_out, exp_err = case.expected
    gout, gerr = got[0], got[1]
    a, b = exp_out.splitlines(), gout.splitlines()
    for i in range(max(len(a), len(b))):
        x = a[i] if i < len(a) else "<none>"
        y = b[i] if i < len(b) else "<none>"
        if x != y:
            lines.append("  first difference at output line %d: python %r, %s %r" % (i + 1, x, label, y))
            break
    if exp_err != gerr:
        lines.append("  error: python %r, %s %r" % (exp_err, label, gerr))
    return "\n".join(lines)


def programs_count(args):
    if args.programs is not None:
        return args.programs
    return int(os.environ.get("ZOLV_DIFF_PROGRAMS", "300"))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--zolvw", required=True)
    parser.add_argument("--seed", default=os.environ.get("ZOLV_DIFF_SEED", "1"))
    parser.add_argument("--programs", type=int)
    parser.add_argument("--first", type=int, default=0, help="index of the first program")
    parser.add_argument("--jobs", type=int, default=int(os.environ.get("ZOLV_DIFF_JOBS", "3")))
    parser.add_argument("--work", help="keep the programs, twins and results in this folder")
    parser.add_argument("--executables", action="store_true", default=os.environ.get("ZOLV_DIFF_EXECUTABLES") == "1",
                        help="also build each program with -x and run it (or ZOLV_DIFF_EXECUTABLES=1)")
    parser.add_argument("--cached", action="store_true", default=os.environ.get("ZOLV_DIFF_CACHED") == "1",
                        help="run every run list again, from the cache its first run filled (or ZOLV_DIFF_CACHED=1)")
    parser.add_argument("--known-faults", action="store_true", help="generate the constructs of KNOWN_FAULTS too")
    parser.add_argument("--size", type=float, default=float(os.environ.get("ZOLV_DIFF_SIZE", "1")),
                        help="scale the main program's length by this factor (or ZOLV_DIFF_SIZE)")
    parser.add_argument("--shrink", action="store_true", help="cut every failing program down")
    parser.add_argument("--regressions", help="write each shrunk failure here as a tests/scripts script")
    parser.add_argument("--only", nargs="*", help="only these program indices")
    parser.add_argument("--shard", help="K/N: only the programs whose index is K modulo N (CTest runs N of these)")
    args = parser.parse_args()
    zolvw = os.path.abspath(args.zolvw)
    count = programs_count(args)
    started = time.time()

    work = os.path.abspath(args.work) if args.work else tempfile.mkdtemp(prefix="zolv-difftest-")
    os.makedirs(work, exist_ok=True)
    try:
        indices = [int(i) for i in args.only] if args.only else list(range(args.first, args.first + count))
        if args.shard:
            k, n = (int(x) for x in args.shard.split("/"))
            indices = [i for i in indices if i % n == k]
        cases, notes, dropped = [], [], 0
        for i in indices:
            case, why = make_case("p%d" % i, "%s-%d" % (args.seed, i), args.known_faults, args.size)
            notes += why
            if case is None:
                dropped += 1
                continue
            cases.append(case)
            with open(os.path.join(work, case.name + ".zv"), "w") as f:
                f.write(case.zv)
            with open(os.path.join(work, case.name + ".py"), "w") as f:
                f.write(case.py)
        generated = time.time()

        jobs = max(1, min(args.jobs, len(cases)))
        shards = [cases[i::jobs] for i in range(jobs)]
        results = {}
        with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
            for part in pool.map(lambda s: run_list(zolvw, s[1], work, s[0]), enumerate(shards)):
                results.update(part)
        failures = []
        for c in cases:
            c.got = results[c.name]
            if not same(c.expected, c.got):
                failures.append((c, c.got, "zolvw"))
        if args.cached:
            again = {}
            with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
                for part in pool.map(lambda s: run_list(zolvw, s[1], work, s[0], again=True), enumerate(shards)):
                    again.update(part)
            for c in cases:
                if not same(c.expected, again[c.name]):
                    failures.append((c, again[c.name], "cached"))
        if args.executables:
            with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
                built = list(pool.map(lambda c: run_executable(zolvw, c, work), cases))
            for c, got in zip(cases, built):
                if not same(c.expected, got):
                    failures.append((c, got, "executable"))
        ran = time.time()

        for note in notes:
            print("TWIN FAULT " + note)
        for c, got, label in failures:
            print(describe(c, got, label))
            print("  program: %s" % os.path.join(work, c.name + ".zv"))
        errors = sum(1 for c in cases if c.expected[1] is not None)
        print("%d programs (%d end with an error), %d dropped as outside the model, %d mismatches; "
              "generated in %.1f s, run in %.1f s" % (len(cases), errors, dropped, len(failures), generated - started,
                                                     ran - generated))
        if args.shrink and failures:
            import shrink
            for c, got, label in failures:
                if label != "zolvw":
                    continue
                small = shrink.shrink_case(zolvw, c, work)
                print("--- %s shrunk to %d lines:\n%s" % (c.name, small.size(), small.zv()))
                if args.regressions:
                    shrink.write_regression(small, c, args.regressions)
        if failures or notes:
            print("reproduce: %s %s --zolvw BIN --seed %s --only %s --work DIR%s%s%s" % (
                sys.executable, os.path.relpath(__file__), args.seed, " ".join(c.name[1:] for c, _, _ in failures),
                " --known-faults" if args.known_faults else "",
                (" --executables" if args.executables else "") + (" --cached" if args.cached else ""),
                "" if args.size == 1 else " --size %g" % args.size))
        return 1 if failures or notes else 0
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
