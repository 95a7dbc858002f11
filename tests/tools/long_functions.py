#!/usr/bin/env python3
"""Functions of thousands of statements through the real zolvw: their output
(computed here as well), an error raised and caught among them, the line an
uncaught error reports, a second run from the cached object, and a bound on
the CPU time of each compile that a compile time growing with the square of
a function's length (minutes) would break.

  long_functions.py --zolvw BIN
"""
import argparse, os, resource, subprocess, sys, tempfile

# One compile of each program below took minutes when the time grew with the
# square of a function's length; linear, each takes a few seconds.
CPU_BOUND_SECONDS = 60


def sums_program(count, raise_at):
    lines = ["def g(i as Int) as Int:",
             f"    if i == {raise_at}:",
             '        throw ValueException("bad " + String(i))',
             "    return i * 3 % 7", "",
             "def run() as Int:", "    t = 0", "    caught = 0", "    try:"]
    for i in range(count):
        lines.append(f"        t = t + g({i})")
    lines += ["    catch e as ValueException:", '        print("caught " + e.message)', "        caught = 1",
              "    for k in 1 to 3:"]
    for i in range(count // 2):
        lines.append(f"        t = t + k * {i % 5}")
    lines += ["    return t + caught", "", "print(run())"]
    expected_t = sum(i * 3 % 7 for i in range(raise_at))
    expected_t += sum(k * (i % 5) for k in range(1, 4) for i in range(count // 2))
    return "\n".join(lines) + "\n", f"caught bad {raise_at}\n{expected_t + 1}\n"


def prints_program(count):
    lines = [f"print({i} * 2)" for i in range(count)]
    return "\n".join(lines) + "\n", "".join(f"{i * 2}\n" for i in range(count))


def uncaught_program(count, raise_at):
    lines = ["def boom(i as Int) as Int:", f"    if i == {raise_at}:", '        throw ValueException("boom")',
             "    return i", "", "def run():", "    t = 0"]
    first = len(lines) + 1
    for i in range(count):
        lines.append(f"    t = t + boom({i})")
    lines += ["    print(t)", "", "run()"]
    return "\n".join(lines) + "\n", first + raise_at


def run(zolvw, script, env, cwd):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    result = subprocess.run([zolvw, script], capture_output=True, text=True, env=env, cwd=cwd, timeout=600)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return result, after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zolvw", required=True)
    zolvw = os.path.abspath(parser.parse_args().zolvw)
    failures = []
    with tempfile.TemporaryDirectory() as work:
        env = dict(os.environ, ZOLV_CACHE_HOME=os.path.join(work, "cache"), HOME=work)
        subprocess.run([zolvw, "--version"], capture_output=True, env=env, cwd=work)
        sums, sums_out = sums_program(3000, 2345)
        prints, prints_out = prints_program(8000)
        cases = [("long-sums.zv", sums, sums_out), ("many-prints.zv", prints, prints_out)]
        for name, text, expected in cases:
            path = os.path.join(work, name)
            with open(path, "w") as f:
                f.write(text)
            for attempt in ("cold", "warm"):
                result, cpu = run(zolvw, path, env, work)
                if result.returncode != 0 or result.stdout != expected:
                    failures.append(f"{name} ({attempt}): exit {result.returncode}\n{result.stdout[-400:]}"
                                    f"{result.stderr[-2000:]}")
                elif attempt == "cold" and cpu > CPU_BOUND_SECONDS:
                    failures.append(f"{name}: the cold run took {cpu:.1f} s of CPU")
                else:
                    print(f"ok   {name} ({attempt}, {cpu:.1f} s)")
        text, line = uncaught_program(2500, 1789)
        path = os.path.join(work, "long-uncaught.zv")
        with open(path, "w") as f:
            f.write(text)
        result, _ = run(zolvw, path, env, work)
        header = 'ValueException: boom'
        where = f"long-uncaught.zv [column 13, line {line}]"
        if result.returncode != 1 or header not in result.stderr or where not in result.stderr:
            failures.append(f"long-uncaught.zv: exit {result.returncode}, expected '{where}' in\n{result.stderr}")
        else:
            print("ok   long-uncaught.zv")
    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
