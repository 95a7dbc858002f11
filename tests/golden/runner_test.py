#!/usr/bin/env python3
"""Checks of run_golden.py itself: it refuses to update goldens, refuses
malformed directives, and fails a golden of each kind whose expectation is
wrong. Takes the runner's tool options and passes them on.

  runner_test.py --zolvw BIN --token-dump BIN --parse-dump BIN --emit-ir BIN --optimise-ir BIN --llvm-tools DIR
"""
import os
import subprocess
import sys
import tempfile

RUNNER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "run_golden.py")

# (name, text, what standard error must contain); every one must fail.
CASES = [
    ("no_run_check", "x = 1\n", "no RUN-CHECK line"),
    ("unknown_kind", "# RUN-CHECK: bytes\n", "RUN-CHECK takes one of"),
    ("two_run_checks", "# RUN-CHECK: tree\n# RUN-CHECK: ir\n", "a second RUN-CHECK"),
    ("unknown_directive", "# RUN-CHECK: output\n# EXPECT-OUTPUT: 1\nprint(1)\n", "unknown directive EXPECT-OUTPUT"),
    ("dump_without_checks", "# RUN-CHECK: tokens\nx = 1\n", "needs CHECK lines"),
    ("output_with_checks", "# RUN-CHECK: output\nprint(1)\n# CHECK: 1\n", "not CHECK lines"),
    ("diagnostics_without_error", "# RUN-CHECK: diagnostics\nprint(1)\n", "needs EXPECT-ERR lines"),
    ("wrong_token", "# RUN-CHECK: tokens\nx = 1\n# CHECK: IDENTIFIER \"x\" 2 2\n", "FileCheck"),
    ("wrong_tree", "# RUN-CHECK: tree\nx = 1 + 2 * 3\n# CHECK: var x as auto = (* (+ 1 2) 3)\n", "FileCheck"),
    ("wrong_ir", "# RUN-CHECK: ir\ndef f() as Int:\n    return 1\n# CHECK: define i32 @f()\n", "FileCheck"),
    ("wrong_ir_optimized", "# RUN-CHECK: ir-optimized\ndef f() as Int:\n    return 1\n# CHECK: alloca\n", "FileCheck"),
    ("wrong_ir_pipeline", "# RUN-CHECK: ir-pipeline\ndef f() as Int:\n    return 1\n# CHECK: alloca\n", "FileCheck"),
    ("wrong_output", "# RUN-CHECK: output\nprint(7 // 2)\n# EXPECT-OUT: 3.5\n", "standard output"),
    ("wrong_exit", "# RUN-CHECK: output\nprint(1)\n# EXPECT-OUT: 1\n# EXPECT-EXIT: 1\n", "exit code 0"),
    ("wrong_error", "# RUN-CHECK: diagnostics\ndef f(a as Int, a as Int):\n    return a\n"
                    "# EXPECT-ERR: Exception in thread \"main\" SyntaxError: Duplicate parameter 'a'\n",
     "standard error lacks"),
]


def main():
    tool_options = sys.argv[1:]
    failures = []
    with tempfile.TemporaryDirectory(prefix="zolv-golden-runner-") as work:
        for name, text, expected in CASES:
            path = os.path.join(work, name + ".zv")
            with open(path, "w", encoding="utf-8") as golden:
                golden.write(text)
            done = subprocess.run([sys.executable, RUNNER, *tool_options, path], capture_output=True, text=True,
                                  timeout=300)
            if done.returncode == 0 or expected not in done.stderr:
                failures.append(f"{name}: exit {done.returncode}, wanted a failure saying '{expected}':\n{done.stderr}")
        # The update mode refuses and leaves the golden as it was.
        path = os.path.join(work, "wrong_output.zv")
        before = open(path, encoding="utf-8").read()
        done = subprocess.run([sys.executable, RUNNER, *tool_options, "--update", path], capture_output=True,
                              text=True, timeout=300)
        if done.returncode == 0 or "never rewritten" not in done.stderr:
            failures.append(f"--update: exit {done.returncode}: {done.stderr}")
        if open(path, encoding="utf-8").read() != before:
            failures.append("--update changed the golden")
    for failure in failures:
        print(failure, file=sys.stderr)
    print(f"runner_test: {len(CASES) + 1 - len(failures)} of {len(CASES) + 1} checks pass")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
