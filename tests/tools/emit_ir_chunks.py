#!/usr/bin/env python3
"""emit_ir_chunks.py EMITTER TOOLS_DIR PROGRAM: one chunk module case.

The program's first line "# EMIT: ARGS" gives the options of
`zolv-emit-ir --chunk` (a word "@NAME" is the file NAME beside the program).
Without an "# ERROR: " line, the module must pass llvm-as and the verifier
and match the program's CHECK lines (FileCheck). With one, the emitter must
fail with exit code 1 and that first line of its message."""
import os
import subprocess
import sys
import tempfile


def main():
    emitter, tools, program = os.path.abspath(sys.argv[1]), sys.argv[2], os.path.abspath(sys.argv[3])
    folder = os.path.dirname(program)
    with open(program, encoding="utf-8") as f:
        lines = f.read().split("\n")
    assert lines[0].startswith("# EMIT: "), "the first line must be '# EMIT: ARGS'"
    args = [os.path.join(folder, a[1:]) if a.startswith("@") else a for a in lines[0][len("# EMIT: "):].split()]
    expected_error = next((l[len("# ERROR: "):] for l in lines if l.startswith("# ERROR: ")), None)
    # Run beside the program, so that messages name it as "NAME.zv".
    run = subprocess.run([emitter, "--chunk"] + args + [os.path.basename(program)], capture_output=True, text=True,
                         cwd=folder)
    if expected_error is not None:
        first = run.stderr.split("\n", 1)[0]
        if run.returncode != 1 or first != expected_error:
            print(f"expected exit 1 and '{expected_error}', got {run.returncode} and '{first}'")
            return 1
        return 0
    if run.returncode != 0:
        print(run.stderr)
        return 1
    with tempfile.NamedTemporaryFile("w", suffix=".ll", delete=False) as module:
        module.write(run.stdout)
    try:
        for command in ([os.path.join(tools, "llvm-as"), "-o", "/dev/null", module.name],
                        [os.path.join(tools, "opt"), "-passes=verify", "-disable-output", module.name]):
            subprocess.run(command, check=True)
        with open(module.name) as text:
            subprocess.run([os.path.join(tools, "FileCheck"), program], stdin=text, check=True)
    except subprocess.CalledProcessError:
        return 1
    finally:
        os.unlink(module.name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
