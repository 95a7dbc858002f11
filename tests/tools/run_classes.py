#!/usr/bin/env python3
"""run_classes.py EMITTER RUNNER PROGRAM: the program's module, written by
EMITTER --class-symbols (method and constructor bodies under the symbols
they are called by), runs in RUNNER (zolv-run-ir) and prints what is
expected: the values of the program's "# PY: expression" lines, computed
here by python3 as an oracle, when it has any; else PROGRAM.out."""
import pathlib
import subprocess
import sys
import tempfile


def wrap(value, bits, signed):
    """The integer of that width holding value's low bits."""
    value &= (1 << bits) - 1
    return value - (1 << bits) if signed and value >= 1 << (bits - 1) else value


def main():
    emitter, runner, program = sys.argv[1], sys.argv[2], pathlib.Path(sys.argv[3])
    oracle = [line[len("# PY: "):] for line in program.read_text().splitlines() if line.startswith("# PY: ")]
    if oracle:
        expected = "".join(str(eval(expression, {"wrap": wrap})) + "\n" for expression in oracle)
    else:
        expected = program.with_suffix(".out").read_text()
    emitted = subprocess.run([emitter, "--class-symbols", str(program)], capture_output=True, text=True)
    if emitted.returncode != 0:
        print(emitted.stderr)
        return 1
    with tempfile.TemporaryDirectory() as folder:
        module = pathlib.Path(folder) / (program.stem + ".ll")
        module.write_text(emitted.stdout)
        ran = subprocess.run([runner, str(module)], capture_output=True, text=True, timeout=120)
    if (ran.returncode, ran.stdout) != (0, expected):
        print(f"exit {ran.returncode}\n--- got\n{ran.stdout}--- expected\n{expected}--- stderr\n{ran.stderr}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
