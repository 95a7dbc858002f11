#!/usr/bin/env python3
"""A random tester of the built-in test runner: random test files run by
zolvw, against a model of what the runner reports.

  runnerdiff.py --zolvw BIN [--seeds 0:20] [--work DIR] [--keep]

Each seed writes one test file (my-tests.zv) with the script's own
exception class and helper class, and one to three test classes whose
tests pass, fail an assertion, raise unexpectedly, raise what they expect
(a library type, the script's own type, or Exception for any error), or
miss their expected error or raise another one; some classes have a
Before method that fails for one test (that test is skipped, the After
method still runs). The model, built from the rules of the runner:
  - standard output: the prints of the top level, then of every fixture
    and test in declaration order;
  - standard error: one block per failure, in order, whose first line is
    "AssertionError: Test failed in K.M: unexpected error" (or
    "... expected error", or K.setUp for the failing Before method), and
    at the end 'Exception in thread "main" AssertionError: N test(s) failed';
  - the exit code: 1 when a test failed, 0 otherwise;
  - the JSON report of --test-report: the classes and methods in order,
    with their status and the failure message of each recorded failure.
The file runs twice (the second run from the cache) and, for every fourth
seed, as a -x executable too. A share of the test bodies raise from inside a
block: a loop, a try whose finally prints, a catch that prints the error
and raises it again.
"""
import argparse
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))

from prepared_library import seed_cache_home  # noqa: E402

RUN_TIMEOUT = 120
KINDS = ["pass", "assert", "raise", "expected", "expected_own", "expected_any", "missing", "other"]


class Test:
    def __init__(self, name, kind):
        self.name = name
        self.kind = kind


GENERIC_HEADER = [
    "def shadow<T>(x as T) as T:",
    "    hits = 1000",
    "    return x",
    "",
    "hits = 0",
    "class Doubler extends Adder:",
    "    Doubler(base as Int):",
    "        super(base * 2)",
    "",
    "class Pair<A, B>:",
    "    first as A",
    "    second as B",
    "    Pair(a as A, b as B):",
    "        this.first = a",
    "        this.second = b",
    "    swap() as Pair<B, A>:",
    "        return Pair<B, A>(second, first)",
    "",
    "def counted<T extends Adder>(a as T) as T:",
    "    hits += 1",
    "    return a",
    "",
]


# The messages of the errors that the test bodies raise, by kind.
RAISED = {"raise": "key %s", "expected": "value %s", "expected_own": "own %s", "expected_any": "any %s",
          "other": "other %s"}


def shaped(body, shape, label, message):
    """(lines, output) of a test body put in a block as users write them:
    the raise in a loop, under a try whose finally prints, or caught,
    printed and raised again. The body is one statement of the method's
    level."""
    inner = ["    " + line for line in body]
    if shape == "loop":
        return ["        for i in 0 to 3:", "            if i == 2:"] + ["    " + line for line in inner], []
    if shape == "finally":
        return ["        try:"] + inner + ["        finally:", '            print("finally %s")' % label], \
            ["finally %s" % label]
    if shape == "rethrow" and message is not None:
        return ["        try:"] + inner + ["        catch e as Exception:", '            print("seen " + e.message)',
                                          "            throw e"], ["seen %s" % message]
    return body, []


def make_file(rng, generic_rng=None, shape_rng=None):
    """(source text, model) of one random test file. With generic_rng, a
    share of the files also declares a generic function bounded by the
    file's class that counts its calls in a module variable, one declared
    above that variable that keeps a local of its name, and a generic class
    naming another instance of itself; some tests print what they give.
    With shape_rng, a share of the test bodies stand in a block (shaped)."""
    lines = [
        "class AppError extends Exception:",
        "    AppError(m as String):",
        "        super(m)",
        "",
        "class Adder:",
        "    base as Int",
        "    Adder(base as Int):",
        "        this.base = base",
        "    add(x as Int) as Int:",
        "        return base + x",
        "",
    ]
    generic = generic_rng is not None and generic_rng.random() < 0.5
    if generic:
        lines += GENERIC_HEADER
    hits = 0
    out = ["start"]
    failures = []  # (class, method whose record holds it, failure message)
    classes = []
    for c in range(rng.randint(1, 3)):
        k = "Check%d%s" % (c, rng.choice(["", "Suite", "Tests"]))
        tests = [Test("t%d%s" % (i, rng.choice(["", "Works", "Edge"])), rng.choice(KINDS))
                 for i in range(rng.randint(0, 5))]
        before = rng.random() < 0.6
        after = rng.random() < 0.5
        failing_before = rng.randrange(len(tests)) + 1 if before and tests and rng.random() < 0.3 else 0
        lines += ["@TestClass", "class %s:" % k, "    calls as Int", "    %s():" % k, "        calls = 0"]
        if before:
            lines += ["    @Before", "    setUp():", "        calls += 1",
                      '        print("before %s " + calls)' % k]
            if failing_before:
                lines += ["        if calls == %d:" % failing_before,
                          '            throw ValueException("setup %d")' % failing_before]
        if after:
            lines += ["    @After", "    tearDown():", '        print("after %s")' % k]
        methods = []
        for number, t in enumerate(tests, 1):
            annotation = "    @Test"
            if t.kind in ("expected", "missing", "other"):
                annotation = "    @Test(expected = ValueException)"
            elif t.kind == "expected_own":
                annotation = "    @Test(expected = AppError)"
            elif t.kind == "expected_any":
                annotation = "    @Test(expected = Exception)"
            lines += [annotation, "    %s():" % t.name, '        print("run %s.%s " + Adder(%d).add(1))' % (k, t.name, number)]
            counts = generic and generic_rng.random() < 0.6
            if counts:
                lines += ['        shadow(%d)' % number,
                          '        print("generic " + counted(Doubler(%d)).add(1) + " " + '
                          'Pair<Int, String>(%d, "p").swap().second + " " + hits)' % (number, number)]
            body = {
                "pass": ["        assert Adder(1).add(1) == 2"],
                "assert": ["        assert Adder(1).add(1) == 3"],
                "raise": ['        throw KeyException("key %s")' % t.name],
                "expected": ['        throw ValueException("value %s")' % t.name],
                "expected_own": ['        throw AppError("own %s")' % t.name],
                "expected_any": ['        throw AppError("any %s")' % t.name],
                "missing": ["        calls += 0"],
                "other": ['        throw KeyException("other %s")' % t.name],
            }[t.kind]
            shape = shape_rng.choice(["plain", "plain", "loop", "finally", "rethrow"]) if shape_rng else "plain"
            message = RAISED[t.kind] % t.name if t.kind in RAISED else None
            body, shaped_out = shaped(body, shape, "%s.%s" % (k, t.name), message)
            lines += body
            # The model of one test.
            errors = []
            if before:
                out.append("before %s %d" % (k, number))
            if before and number == failing_before:
                errors.append("Test failed in %s.setUp: unexpected error" % k)
            else:
                out.append("run %s.%s %d" % (k, t.name, number + 1))
                if counts:
                    hits += 1
                    out.append("generic %d %d %d" % (2 * number + 1, number, hits))
                out += shaped_out
                if t.kind in ("assert", "raise"):
                    errors.append("Test failed in %s.%s: unexpected error" % (k, t.name))
                elif t.kind in ("missing", "other"):
                    errors.append("Test failed in %s.%s: expected error" % (k, t.name))
            if after:
                out.append("after %s" % k)
            failures += errors
            methods.append((t.name, errors))
        classes.append((k, methods))
        lines.append("")
    lines.insert(0, 'print("start")')
    model = {"out": "".join(line + "\n" for line in out), "failures": failures, "classes": classes}
    return "\n".join(lines) + "\n", model


def environment(work, cache):
    env = {k: v for k, v in os.environ.items() if not k.startswith(("ZOLV", "ZLASSPATH"))}
    env.pop("XDG_CACHE_HOME", None)
    env.update(HOME=work, ZOLV_CACHE_HOME=cache)
    return env


def run(command, work, cache):
    try:
        proc = subprocess.run(command, cwd=work, env=environment(work, cache), capture_output=True,
                              timeout=RUN_TIMEOUT, stdin=subprocess.DEVNULL)
    except subprocess.TimeoutExpired:
        return None
    return proc.stdout.decode("utf-8", "replace"), proc.stderr.decode("utf-8", "replace"), proc.returncode


def failure_heads(stderr):
    """The first lines of the failure blocks and of the final error."""
    heads = []
    for line in stderr.split("\n"):
        if line.startswith("AssertionError: Test failed in ") or line.startswith('Exception in thread "main" '):
            heads.append(line)
    return heads


def check_run(label, model, result):
    if result is None:
        return ["%s: the run took more than %d s" % (label, RUN_TIMEOUT)]
    stdout, stderr, code = result
    problems = []
    if stdout != model["out"]:
        problems.append("%s: standard output differs\n--- expected\n%s--- got\n%s" % (label, model["out"], stdout))
    wanted = ["AssertionError: " + f for f in model["failures"]]
    if model["failures"]:
        wanted.append('Exception in thread "main" AssertionError: %d test(s) failed' % len(model["failures"]))
    got = failure_heads(stderr)
    if got != wanted:
        problems.append("%s: failures differ\n  expected %r\n  got      %r" % (label, wanted, got))
    expected_code = 1 if model["failures"] else 0
    if code != expected_code:
        problems.append("%s: exit code %s, expected %d" % (label, code, expected_code))
    return problems


def check_report(path, model):
    try:
        with open(path, encoding="utf-8") as f:
            report = json.load(f)
    except (OSError, ValueError) as error:
        return ["report: not readable JSON (%s)" % error]
    problems = []
    got = []
    for record in report.get("classes", []):
        methods = [(m["name"], m["status"], [e["failureMessage"] for e in m["errors"]]) for m in record["methods"]]
        got.append((record["package"], record["name"], record["status"], [e["failureMessage"] for e in record["errors"]],
                    methods))
    wanted = []
    for name, methods in model["classes"]:
        shown = [(m, "failed" if errors else "passed", errors) for m, errors in methods]
        status = "failed" if any(errors for _, errors in methods) else "passed"
        wanted.append(("", name, status, [], shown))
    if got != wanted:
        problems.append("report: classes differ\n  expected %r\n  got      %r" % (wanted, got))
    if report.get("formatVersion") != 1 or report.get("source") != "my-tests.zv" or report.get("infrastructureErrors"):
        problems.append("report: head differs: %r" % {k: report.get(k) for k in ("formatVersion", "source",
                                                                                "infrastructureErrors")})
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zolvw", required=True)
    parser.add_argument("--seeds", default="0:20")
    parser.add_argument("--work")
    parser.add_argument("--keep", action="store_true")
    arguments = parser.parse_args()
    zolvw = os.path.abspath(arguments.zolvw)
    first, last = (int(x) for x in arguments.seeds.split(":"))
    work = os.path.abspath(arguments.work or tempfile.mkdtemp(prefix="zolv-runnerdiff-"))
    os.makedirs(work, exist_ok=True)
    failures = 0
    for seed in range(first, last):
        text, model = make_file(random.Random("runner-%d" % seed), random.Random("runner-generic-%d" % seed),
                                random.Random("runner-shape-%d" % seed))
        folder = os.path.join(work, "case%d" % seed)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        cache = os.path.join(folder, "cache")
        seed_cache_home(zolvw, cache, folder)
        with open(os.path.join(folder, "my-tests.zv"), "w", encoding="utf-8") as f:
            f.write(text)
        problems = []
        report = os.path.join(folder, "report.json")
        problems += check_run("cold", model, run([zolvw, "--test-report", report, "my-tests.zv"], folder, cache))
        problems += check_report(report, model)
        problems += check_run("warm", model, run([zolvw, "my-tests.zv"], folder, cache))
        if seed % 4 == 0:
            built = run([zolvw, "-x", "my-tests.zv"], folder, cache)
            if built is None or built[2] != 0:
                problems.append("-x: the build failed: %r" % (built,))
            else:
                problems += check_run("-x", model, run([os.path.join(folder, "my-tests")], folder, cache))
        if problems:
            failures += 1
            print("seed %d (%s):\n  %s" % (seed, os.path.join(folder, "my-tests.zv"), "\n  ".join(problems)))
        elif not arguments.keep:
            shutil.rmtree(folder, ignore_errors=True)
    print("%d test files, %d mismatches" % (last - first, failures))
    if not arguments.keep and not failures:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
