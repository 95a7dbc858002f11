#!/usr/bin/env python3
"""A generated program of many classes and functions (bench/first-run's
generator, 4,000 lines: large enough that its unit is compiled in parts on
threads), run as a user runs it: a first run in a fresh cache home, a run
from the cache, a forced recompilation (--rebuild) and a -x executable. Each
prints what this script computes from the program's own rules: for group k,
pick(a, b).describe(), summary([a, b]) and label(chain_k(5) - k).

Usage: generated_script.py --zolvw BIN
"""
import argparse
import os
import subprocess
import sys
import tempfile

RUN_TIMEOUT_SECONDS = 300
LINES = 4000
HERE = os.path.dirname(os.path.abspath(__file__))
GENERATOR = os.path.join(HERE, "..", "..", "bench", "first-run", "generate.py")


def score(k, n):
    s = 0
    for i in range(n):
        if i % (k % 5 + 2) == 0:
            s += i * (k % 7 + 1)
        else:
            s -= 1
    return s


def chain(k, n):
    return score(0, n) if k == 0 else score(k, n) + chain(k - 1, n - 1)


def label(k, x):
    return "negative" if x < 0 else "zero" if x == 0 else f"positive {k}"


def double_text(value):
    # Printing gives six significant digits, as a stream's default does, and
    # ".0" after an integral text.
    text = "%g" % value
    return text if any(c in text for c in ".ein") else text + ".0"


def expected_output(groups):
    lines = []
    for k in range(groups):
        a_count, a_price = k % 9 + 1, float(f"{k % 4}.5")
        b_count, discount = k % 5 + 2, float(f"0.{k % 9 + 1}")
        a_total = float(a_count) * a_price
        b_total = float(b_count) * 2.25 * (1.0 - discount)
        picked = f"apple{k} x{a_count} at {double_text(a_price)}" if a_total > b_total else f"special pear{k} x{b_count} at 2.25"
        summary = 0.0 + a_total + b_total + float(score(k, 6))
        lines.append(f"{k}: {picked} {double_text(summary)} {label(k, chain(k, 5) - k)}")
    return "\n".join(lines) + "\n"


def run(command, env, cwd):
    done = subprocess.run(command, env=env, cwd=cwd, capture_output=True, text=True, timeout=RUN_TIMEOUT_SECONDS)
    if done.returncode != 0:
        sys.exit(f"{' '.join(command)} exited {done.returncode}: {done.stderr[-2000:]}")
    return done.stdout


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zolvw", required=True)
    zolvw = os.path.abspath(parser.parse_args().zolvw)
    with tempfile.TemporaryDirectory() as work:
        env = dict(os.environ, HOME=work, ZOLV_CACHE_HOME=os.path.join(work, "cache"))
        source = subprocess.run([sys.executable, GENERATOR, str(LINES)], capture_output=True, text=True, check=True,
                                timeout=RUN_TIMEOUT_SECONDS).stdout
        script = os.path.join(work, "my-shop.zv")
        with open(script, "w") as out:
            out.write(source)
        groups = sum(1 for line in source.splitlines() if line.startswith("class Item"))
        want = expected_output(groups)
        failures = []
        for name, command in (("first run", [zolvw, script]), ("from the cache", [zolvw, script]),
                              ("recompiled", [zolvw, "--rebuild", script])):
            if run(command, env, work) != want:
                failures.append(name)
        run([zolvw, "-x", script], env, work)
        if run([os.path.join(work, "my-shop")], env, work) != want:
            failures.append("executable")
        if failures:
            sys.exit(f"{groups} groups: output differs from the expected for: {', '.join(failures)}")
        print(f"{groups} groups: first run, cached run, --rebuild and -x executable print the expected output")
        print("4 passed, 0 failed")


if __name__ == "__main__":
    main()
