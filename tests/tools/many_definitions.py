#!/usr/bin/env python3
"""A program of many small classes and functions (a unit too large for the
full optimisation pipeline, so that its functions that run once are compiled
cheaply) through the real zolvw: the output of functions with loops, of the
functions and methods they call in the loops and of those that run once
(computed here as well), an error raised in a method that runs once and
caught, the positions of an uncaught error's trace through such methods, and
a second run from the cached object.

  many_definitions.py --zolvw BIN [--keep DIR]
"""
import argparse, os, subprocess, sys, tempfile

GROUPS = 16


def program():
    lines = []
    expected = []
    throw_line = {}
    for k in range(GROUPS):
        step = k + 2
        group = f"""class Counter{k}:
    count as Int
    step as Int
    Counter{k}(count as Int, step as Int):
        this.count = count
        this.step = step
    advance() as Int:
        this.count += this.step
        return this.count
    check(limit as Int) as Int:
        if this.count > limit:
            throw ValueException("counter {k} past " + String(limit))
        return this.count

class Fast{k} extends Counter{k}:
    Fast{k}(count as Int):
        super(count, {step})
    advance() as Int:
        this.count += 2 * this.step
        return this.count

def bump{k}(i as Int) as Int:
    return i % {step}

def total{k}(n as Int) as Int:
    c = Counter{k}(0, 1)
    t = 0
    for i in 0 to n - 1:
        t += c.advance() + bump{k}(i)
    return t

def once{k}(x as Int) as Int:
    f = Fast{k}(x)
    f.advance()
    return f.check(1000) + bump{k}(x)
""".splitlines()
        throw_line[k] = len(lines) + 12
        lines += group + [""]
    for k in range(GROUPS):
        step = k + 2
        lines.append(f"print(String(total{k}(10 + {k})) + \" \" + String(once{k}({k})))")
        n = 10 + k
        expected.append(f"{sum(i + 1 + i % step for i in range(n))} {k + 2 * step + k % step}")
    lines += ["try:", "    once3(995)", "catch e as ValueException:", "    print(e.message)"]
    expected.append("counter 3 past 1000")
    call_line = len(lines) + 1
    lines.append("print(once5(990))")
    caller_line = throw_line[5] + 23  # the return line of once5
    return "\n".join(lines) + "\n", "\n".join(expected) + "\n", throw_line[5], caller_line, call_line


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zolvw", required=True)
    parser.add_argument("--keep")
    arguments = parser.parse_args()
    zolvw = os.path.abspath(arguments.zolvw)
    text, expected, throw_line, caller_line, call_line = program()
    failures = []
    with tempfile.TemporaryDirectory() as work:
        work = arguments.keep or work
        env = dict(os.environ, ZOLV_CACHE_HOME=os.path.join(work, "cache"), HOME=work)
        path = os.path.join(work, "many-definitions.zv")
        with open(path, "w") as f:
            f.write(text)
        wanted = [f"ValueException: counter 5 past 1000",
                  f"many-definitions.zv [column 13, line {throw_line}]",
                  f"many-definitions.zv [column 12, line {caller_line}]",
                  f"many-definitions.zv [column 7, line {call_line}]"]
        for attempt in ("cold", "warm"):
            result = subprocess.run([zolvw, path], capture_output=True, text=True, env=env, cwd=work, timeout=600)
            missing = [w for w in wanted if w not in result.stderr]
            if result.returncode != 1 or result.stdout != expected or missing:
                failures.append(f"{attempt}: exit {result.returncode}, missing {missing}\n--- out\n{result.stdout}"
                                f"--- expected\n{expected}--- err\n{result.stderr[-3000:]}")
            else:
                print(f"ok   many-definitions.zv ({attempt})")
    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
