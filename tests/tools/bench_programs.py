#!/usr/bin/env python3
"""The programs of bench/programs at small sizes: zolvw's output must equal
what the python3 twin of each program (bench/programs/programs.py) prints.
The fast paths of generated code (fields, arrays, small calls) run here on
programs as users write them.

  bench_programs.py --zolvw BIN
"""
import argparse, os, re, subprocess, sys, tempfile

here = os.path.dirname(os.path.abspath(__file__))
programs = os.path.join(here, "..", "..", "bench", "programs")
# NAME SIZES: small enough for a test, large enough to take every path.
cases = [("nbody", [1000]), ("spectral-norm", [40]), ("mandelbrot", [61]),
         ("fannkuch-redux", [7]), ("binary-trees", [8]), ("fields", [3000, 7])]

def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zolvw", required=True)
    zolvw = os.path.abspath(parser.parse_args().zolvw)
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        env = dict(os.environ, ZOLV_CACHE_HOME=os.path.join(work, "cache"), HOME=work)
        for name, sizes in cases:
            source = open(os.path.join(programs, name + ".zv")).read()
            listed = ", ".join(str(s) for s in sizes)
            source, count = re.subn(r"(?m)^(sizes as [^=]*= )\[.*\]$", r"\g<1>[" + listed + "]", source)
            assert count == 1, name
            script = os.path.join(work, name + ".zv")
            with open(script, "w") as f:
                f.write(source)
            expected = subprocess.run([sys.executable, os.path.join(programs, "programs.py"), name,
                                       *map(str, sizes)], capture_output=True, text=True, check=True).stdout
            got = subprocess.run([zolvw, script], capture_output=True, text=True, cwd=work, env=env, timeout=240)
            if got.returncode != 0 or got.stdout != expected:
                failures += 1
                print(f"FAIL {name} {sizes}: exit {got.returncode}\n--- expected\n{expected}--- got\n{got.stdout}{got.stderr}")
            else:
                print(f"ok   {name} {sizes}")
    return 1 if failures else 0

if __name__ == "__main__":
    sys.exit(main())
