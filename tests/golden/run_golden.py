#!/usr/bin/env python3
"""Runs one golden program: a .zv file whose comment lines say what to check.

  run_golden.py --zolvw BIN --token-dump BIN --parse-dump BIN --emit-ir BIN
                --optimise-ir BIN --llvm-tools DIR FILE.zv

Directives (comment lines; a file holds exactly one RUN-CHECK):
  # RUN-CHECK: tokens        zolv-token-dump's token stream,
  # RUN-CHECK: tree          zolv-parse-dump's statement tree and registrations,
  # RUN-CHECK: ir            zolv-emit-ir's module, which must also pass
                             opt -passes=verify,
  # RUN-CHECK: ir-optimized  that module after opt -O2 (the level the JIT and
                             the object writer optimise at),
  # RUN-CHECK: ir-pipeline   that module after zolv-optimise-ir (the
                             compiler's own pipeline, its passes included),
      each checked by FileCheck-22 against the file's own CHECK lines
      (# CHECK:, # CHECK-NEXT:, # CHECK-NOT:, # CHECK-SAME:, # CHECK-EMPTY:,
      # CHECK-DAG:, # CHECK-LABEL:). A token or tree pattern matches a whole
      line (--match-full-lines); an IR pattern any part of one.
  # RUN-CHECK: diagnostics   zolvw compiles and runs the program and fails:
  # RUN-CHECK: output        zolvw runs the program:
  # EXPECT-OUT: TEXT         standard output is exactly these lines, in order
                             (none: no output);
  # EXPECT-ERR: TEXT         standard error holds these lines, in this order;
  # EXPECT-EXIT: N           the exit code (0 for output, 1 for diagnostics).
The program is copied into a fresh directory and run there by its file name,
in a fresh cache; zolvw runs it twice and the second run is checked (the first
may announce the cache it builds). Every expectation is written by hand:
--update refuses, the runner never writes a golden.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from prepared_library import seed_cache_home  # noqa: E402

KINDS = ("tokens", "tree", "ir", "ir-optimized", "ir-pipeline", "diagnostics", "output")
CHECK_PREFIXES = ("CHECK", "CHECK-NEXT", "CHECK-NOT", "CHECK-SAME", "CHECK-EMPTY", "CHECK-DAG", "CHECK-LABEL")
DIRECTIVE = re.compile(r"^\s*#\s*([A-Z][A-Z-]*):(?: (.*))?$")
TIMEOUT = 120


class GoldenError(Exception):
    pass


def read_directives(path):
    """(kind, number of CHECK lines, output lines, error lines, exit code or None)."""
    kind, checks, out, err, code = None, 0, [], [], None
    with open(path, encoding="utf-8") as source:
        for number, line in enumerate(source, 1):
            match = DIRECTIVE.match(line.rstrip("\n"))
            if not match:
                continue
            name, value = match.group(1), match.group(2) or ""
            if name == "RUN-CHECK":
                if kind is not None:
                    raise GoldenError(f"line {number}: a second RUN-CHECK")
                if value.strip() not in KINDS:
                    raise GoldenError(f"line {number}: RUN-CHECK takes one of {', '.join(KINDS)}")
                kind = value.strip()
            elif name in CHECK_PREFIXES:
                checks += 1
            elif name == "EXPECT-OUT":
                out.append(value)
            elif name == "EXPECT-ERR":
                err.append(value)
            elif name == "EXPECT-EXIT":
                if not value.strip().lstrip("-").isdigit():
                    raise GoldenError(f"line {number}: EXPECT-EXIT takes a number")
                code = int(value)
            else:
                raise GoldenError(f"line {number}: unknown directive {name}")
    if kind is None:
        raise GoldenError("no RUN-CHECK line")
    dump = kind in ("tokens", "tree", "ir", "ir-optimized", "ir-pipeline")
    if dump and (out or err or code is not None):
        raise GoldenError(f"a {kind} golden is checked by CHECK lines only")
    if dump and checks == 0:
        raise GoldenError(f"a {kind} golden needs CHECK lines")
    if not dump and checks:
        raise GoldenError(f"a {kind} golden is checked by EXPECT lines, not CHECK lines")
    if kind == "diagnostics" and not err:
        raise GoldenError("a diagnostics golden needs EXPECT-ERR lines")
    return kind, out, err, code


def run(command, cwd, env, stdin=None):
    return subprocess.run(command, cwd=cwd, env=env, input=stdin, capture_output=True, timeout=TIMEOUT)


def text(data):
    return data.decode("utf-8", "replace")


def check_dump(kind, tools, name, work, env):
    tool = {"tokens": tools.token_dump, "tree": tools.parse_dump, "ir": tools.emit_ir, "ir-optimized": tools.emit_ir,
            "ir-pipeline": tools.emit_ir}[kind]
    dumped = run([tool, name], work, env)
    if dumped.returncode != 0:
        raise GoldenError(f"{os.path.basename(tool)} failed ({dumped.returncode}):\n{text(dumped.stderr)}")
    if kind in ("ir", "ir-optimized", "ir-pipeline"):
        verified = run([os.path.join(tools.llvm_tools, "opt"), "-passes=verify", "-disable-output"], work, env,
                       dumped.stdout)
        if verified.returncode != 0:
            raise GoldenError(f"the module does not verify:\n{text(verified.stderr)}")
    if kind == "ir-optimized":
        dumped = run([os.path.join(tools.llvm_tools, "opt"), "-O2", "-S"], work, env, dumped.stdout)
        if dumped.returncode != 0:
            raise GoldenError(f"opt -O2 failed ({dumped.returncode}):\n{text(dumped.stderr)}")
    if kind == "ir-pipeline":
        dumped = run([tools.optimise_ir], work, env, dumped.stdout)
        if dumped.returncode != 0:
            raise GoldenError(f"zolv-optimise-ir failed ({dumped.returncode}):\n{text(dumped.stderr)}")
    options = [] if kind in ("ir", "ir-optimized", "ir-pipeline") else ["--match-full-lines"]
    checked = run([os.path.join(tools.llvm_tools, "FileCheck"), *options, "--dump-input=fail", name], work, env,
                  dumped.stdout)
    if checked.returncode != 0:
        raise GoldenError(f"FileCheck:\n{text(checked.stderr)}")


def check_run(kind, out, err, code, tools, name, work, env):
    expected_code = code if code is not None else (1 if kind == "diagnostics" else 0)
    run([tools.zolvw, name], work, env, b"")
    ran = run([tools.zolvw, name], work, env, b"")
    stdout, stderr = text(ran.stdout), text(ran.stderr)
    problems = []
    if ran.returncode != expected_code:
        problems.append(f"exit code {ran.returncode}, expected {expected_code}")
    want_out = "".join(line + "\n" for line in out)
    if stdout != want_out:
        problems.append(f"standard output\n--- expected\n{want_out}--- got\n{stdout}")
    lines, at = stderr.splitlines(), 0
    for wanted in err:
        while at < len(lines) and lines[at] != wanted:
            at += 1
        if at == len(lines):
            problems.append(f"standard error lacks (in order) the line: {wanted}\n--- got\n{stderr}")
            break
        at += 1
    if problems:
        raise GoldenError("\n".join(problems))


def main():
    parser = argparse.ArgumentParser()
    for option in ("--zolvw", "--token-dump", "--parse-dump", "--emit-ir", "--optimise-ir", "--llvm-tools"):
        parser.add_argument(option, required=True)
    parser.add_argument("--update", action="store_true")
    parser.add_argument("golden")
    tools = parser.parse_args()
    for option in ("zolvw", "token_dump", "parse_dump", "emit_ir", "optimise_ir", "llvm_tools"):
        setattr(tools, option, os.path.abspath(getattr(tools, option)))
    if tools.update:
        print("run_golden: goldens are never rewritten; edit the expectations in the .zv file by hand",
              file=sys.stderr)
        return 1
    name = os.path.basename(tools.golden)
    try:
        kind, out, err, code = read_directives(tools.golden)
        with tempfile.TemporaryDirectory(prefix="zolv-golden-") as work:
            os.chmod(work, 0o700)
            shutil.copyfile(tools.golden, os.path.join(work, name))
            env = {key: value for key, value in os.environ.items() if key not in ("ZLASSPATH", "ZOLVPATH", "ZOLV_HOME")}
            env["HOME"] = work
            env["ZOLV_CACHE_HOME"] = os.path.join(work, ".cache")
            seed_cache_home(tools.zolvw, env["ZOLV_CACHE_HOME"], work)
            if kind in ("tokens", "tree", "ir", "ir-optimized", "ir-pipeline"):
                check_dump(kind, tools, name, work, env)
            else:
                check_run(kind, out, err, code, tools, name, work, env)
    except GoldenError as error:
        print(f"{tools.golden}: {error}", file=sys.stderr)
        return 1
    except OSError as error:
        print(f"{tools.golden}: {error}", file=sys.stderr)
        return 1
    except subprocess.TimeoutExpired as error:
        print(f"{tools.golden}: no end within {TIMEOUT} s: {error.cmd}", file=sys.stderr)
        return 1
    print(f"{name}: {kind} golden passes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
