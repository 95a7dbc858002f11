#!/usr/bin/env python3
"""zolvw --run-list over many scripts in one process, in a fresh directory and
cache:

1. the scripts of tests/scripts (without those that end the process
   themselves, bring a command line or arguments (a run list passes none),
   sources or peers of their own, need a display (gui/), or wait
   for a stage not built yet, NAME.pending): exit 1, every script
   whose expectations say it fails, and no other, has its "FAILED: " line,
   and the summary counts them;
2. 1,100 scripts that each print a line and raise an error of their own: every
   one fails with its own error, the last one's block ends the output, and
   with a test report the report (read by python's json) holds 1,100 records,
   the last with its own message and output;
3. a script whose complex values name their class by a spelling of its own
   (zolv.math.Complex<Double>, the library not imported), then one that
   imports the library and reads a field of the result of an operator: the
   second reads the field as its class declares it (a Double), not as the
   first script's answers about the field left it.

  run_list_check.py --zolvw BIN --scripts DIR [--checks scripts,many,fields]
"""
import argparse, json, os, re, shutil, subprocess, sys, tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from prepared_library import seed_cache_home  # noqa: E402

ENDS_PROCESS = re.compile(r"\bexit\s*\(")


def run(zolvw, args, tmp):
    env = dict(os.environ, HOME=tmp, ZOLV_CACHE_HOME=os.path.join(tmp, ".cache"))
    seed_cache_home(zolvw, env["ZOLV_CACHE_HOME"], tmp)
    return subprocess.run([zolvw] + args, cwd=tmp, env=env, capture_output=True, text=True, timeout=900,
                          stdin=subprocess.DEVNULL)


def check_script_tree(zolvw, scripts, tmp):
    problems = []
    listed, expected_failures = [], set()
    for directory, folders, files in os.walk(scripts):
        folders[:] = [f for f in folders if not f.endswith(".files")
                      and not (directory == scripts and f == "gui")]
        for name in sorted(files):
            if not name.endswith(".zv"):
                continue
            path = os.path.join(directory, name)
            base = path[:-3]
            if (os.path.exists(base + ".cmd") or os.path.exists(base + ".args") or os.path.exists(base + ".pending")
                    or os.path.isdir(base + ".files") or os.path.exists(base + ".peers")):
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                if ENDS_PROCESS.search(f.read()):
                    continue
            listed.append(path)
            code = "0"
            if os.path.exists(base + ".exit"):
                with open(base + ".exit") as f:
                    code = f.read().strip()
            if code != "0":
                expected_failures.add(path)
    listed.sort()
    with open(os.path.join(tmp, "scripts.txt"), "w") as f:
        f.write("".join(p + "\n" for p in listed))
    result = run(zolvw, ["--run-list", "scripts.txt"], tmp)
    failed = {line[len("FAILED: "):] for line in result.stderr.splitlines() if line.startswith("FAILED: ")}
    if result.returncode != 1:
        problems.append(f"tests/scripts: exit {result.returncode}")
    for path in sorted(failed - expected_failures):
        problems.append(f"tests/scripts: {path} failed")
    for path in sorted(expected_failures - failed):
        problems.append(f"tests/scripts: {path} did not fail")
    total, failures = len(listed), len(expected_failures)
    summary = f"Test summary: {total - failures}/{total} passed.\n"
    if not result.stdout.endswith(summary):
        problems.append(f"tests/scripts: stdout ends {result.stdout[-200:]!r}, expected {summary!r}")
    if not result.stderr.endswith(f"\n{failures} test file(s) failed.\n"):
        problems.append(f"tests/scripts: stderr ends {result.stderr[-200:]!r}")
    if result.stdout.count("\nRunning ") + result.stdout.startswith("Running ") != total:
        problems.append("tests/scripts: not every script had its Running line")
    return problems


def check_many_failures(zolvw, tmp, count=1100):
    problems = []
    names = []
    for i in range(1, count + 1):
        name = f"s{i}.zv"
        with open(os.path.join(tmp, name), "w") as f:
            f.write(f'print("s{i}")\nthrow ValueException("failure {i}")\n')
        names.append(name)
    with open(os.path.join(tmp, "many.txt"), "w") as f:
        f.write("".join(n + "\n" for n in names))
    result = run(zolvw, ["--run-list", "many.txt"], tmp)
    last = (f'Exception in thread "main" zolv.ValueException: failure {count}\n'
            f"    at main(s{count}.zv [column 1, line 2])\nFAILED: s{count}.zv\n{count} test file(s) failed.\n")
    if result.returncode != 1:
        problems.append(f"many: exit {result.returncode}")
    if not result.stderr.endswith(last):
        problems.append(f"many: stderr ends {result.stderr[-300:]!r}")
    own = sum(1 for i in range(1, count + 1)
              if f'zolv.ValueException: failure {i}\n    at main(s{i}.zv [column 1, line 2])\nFAILED: s{i}.zv\n'
              in result.stderr)
    if own != count:
        problems.append(f"many: {own} of {count} scripts failed with their own error")
    if not result.stdout.endswith(f"Running s{count}.zv...\ns{count}\nTest summary: 0/{count} passed.\n"):
        problems.append(f"many: stdout ends {result.stdout[-200:]!r}")
    # The same list with a report: one record a script, each with its output.
    report = os.path.join(tmp, "report.json")
    result = run(zolvw, ["--run-list", "many.txt", "--test-report", report], tmp)
    if result.returncode != 1 or result.stdout or result.stderr:
        problems.append(f"many with a report: exit {result.returncode}, output {result.stdout[-200:]!r} "
                        f"{result.stderr[-200:]!r}")
    try:
        with open(report) as f:
            classes = json.load(f)["classes"]
        if len(classes) != count:
            problems.append(f"many with a report: {len(classes)} records")
        wrong = [c["name"] for i, c in enumerate(classes, 1)
                 if (c["name"], c["output"], c["errors"][0]["message"]) != (f"s{i}", f"s{i}\n", f"failure {i}")]
        if wrong:
            problems.append(f"many with a report: records not their script's own: {wrong[:5]}")
    except (OSError, ValueError, KeyError, IndexError) as error:
        problems.append(f"many with a report: {error!r}")
    return problems


FIELD_SCRIPTS = {
    "a3.zv": 'a = f:[2j, 3, 1.5]\nfor z in a:\n    print(str(z.real) + " " + str(z.imag))\n',
    "v5.zv": ("import zolv.math\n"
              "q = Complex<Double>(1.0, 2.0) / Complex<Double>(3.0, 4.0)\n"
              "print(q.imag)\n"
              "w = Complex<Double>(1.0, 2.0)\n"
              "print(w.imag)\n"
              "def part(c as Complex<Double>) as Double:\n"
              "    r = c * Complex<Double>(0.0, 1.0)\n"
              "    return r.real\n"
              "print(f\"{part(q):.12g}\")\n"),
}
FIELD_OUTPUT = ("Running a3.zv...\n0.0 2.0\n3.0 0.0\n1.5 0.0\n"
                "Running v5.zv...\n0.08\n2.0\n-0.08\nTest summary: 2/2 passed.\n")


def check_field_types(zolvw, tmp):
    for name, text in FIELD_SCRIPTS.items():
        with open(os.path.join(tmp, name), "w") as f:
            f.write(text)
    with open(os.path.join(tmp, "fields.txt"), "w") as f:
        f.write("a3.zv\nv5.zv\n")
    result = run(zolvw, ["--run-list", "fields.txt"], tmp)
    if (result.returncode, result.stdout, result.stderr) != (0, FIELD_OUTPUT, ""):
        return [f"fields: exit {result.returncode}, stdout {result.stdout!r}, stderr {result.stderr[-300:]!r}"]
    return []


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zolvw", required=True)
    parser.add_argument("--scripts")
    parser.add_argument("--checks", default="scripts,many,fields")
    args = parser.parse_args()
    zolvw = os.path.abspath(args.zolvw)
    checks = {"scripts": lambda tmp: check_script_tree(zolvw, os.path.abspath(args.scripts), tmp),
              "many": lambda tmp: check_many_failures(zolvw, tmp),
              "fields": lambda tmp: check_field_types(zolvw, tmp)}
    chosen = args.checks.split(",")
    if any(name not in checks for name in chosen) or ("scripts" in chosen and not args.scripts):
        parser.error("--checks takes scripts, many and fields; scripts needs --scripts")
    problems = []
    for check in (checks[name] for name in chosen):
        tmp = os.path.realpath(tempfile.mkdtemp(prefix="zolv-run-list-"))
        try:
            problems += check(tmp)
        finally:
            shutil.rmtree(tmp, ignore_errors=True)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
