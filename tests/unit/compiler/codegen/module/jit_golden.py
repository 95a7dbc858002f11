#!/usr/bin/env python3
"""Runs a unit's module with a dump function of its own on both roads of
zolv-run-ir: the module as written, and optimised and emitted (where the
descriptor batching pass has folded the registration's descriptor calls into
tables). Both must print the golden.

  jit_golden.py --emit BIN --run BIN --program FILE.zv --dump FILE.ll --golden FILE.out

The dump template is IR text whose entry is @unit_dump; in it, {ID} stands for
the unit's module identifier and FMT(name) for the address of a text that a
line ";format name \"text\"" of the template gives (with \\n and \\t
escapes). Its declarations of functions the module declares already are
dropped."""
import argparse
import pathlib
import re
import subprocess
import sys
import tempfile


def with_formats(template):
    """The format constants, sized, and every FMT(name) as its address."""
    lines = []
    text = template
    for name, value in re.findall(r'^;format (\w+) "(.*)"$', template, re.M):
        data = value.replace("\\n", "\n").replace("\\t", "\t").encode() + b"\0"
        body = "".join(chr(b) if 32 <= b < 127 and b not in (34, 92) else "\\%02X" % b for b in data)
        lines.append(f'@.{name} = private constant [{len(data)} x i8] c"{body}"')
        text = text.replace(f"FMT({name})", f"getelementptr ([{len(data)} x i8], [{len(data)} x i8]* @.{name}, i64 0, i64 0)")
    return "\n".join(lines) + "\n" + text


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--emit", required=True)
    parser.add_argument("--run", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--dump", required=True)
    parser.add_argument("--golden", required=True)
    args = parser.parse_args()
    emitted = subprocess.run([args.emit, args.program], capture_output=True, text=True)
    if emitted.returncode != 0:
        print(emitted.stderr)
        return 1
    module = emitted.stdout
    found = re.search(r"define void @__zolv_register_types_(\w+)\(\)", module)
    if not found:
        print("no registration function")
        return 1
    dump = with_formats(pathlib.Path(args.dump).read_text())
    # The template's declarations of what the module declares already go.
    known = set(re.findall(r"^(?:declare|define)[^@\n]*@([\w.$]+)\(", module, re.M))
    dump = "\n".join(line for line in dump.split("\n")
                     if not (line.startswith("declare") and re.search(r"@([\w.$]+)\(", line).group(1) in known))
    text = module + dump.replace("{ID}", found.group(1))
    golden = pathlib.Path(args.golden).read_text()
    failures = []
    with tempfile.TemporaryDirectory() as work:
        source = pathlib.Path(work, "unit.ll")
        source.write_text(text)
        for road, extra in {"as written": [], "batched": ["--via-object", work]}.items():
            run = subprocess.run([args.run, "--entry", "unit_dump", *extra, str(source)], capture_output=True, text=True)
            if run.returncode != 0 or run.stdout != golden:
                failures.append(f"{road}: exit {run.returncode}\n{run.stderr}--- got\n{run.stdout}--- expected\n{golden}")
        if not any(pathlib.Path(work).glob("*.o")):
            failures.append("the batched road wrote no object")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
