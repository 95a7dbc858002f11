#!/usr/bin/env python3
"""The diagnostic records zolv-check prints for a table of documents and
failure seams, read by python's json and compared whole. Each case runs in a
fresh directory with its own HOME and cache home; {tmp} stands for it.

  check_cases.py --tool ZOLV_CHECK
"""
import argparse, json, os, shutil, subprocess, sys, tempfile

OK = "x = 1\ny = 2\nz = 3\n"
GENERIC = ("class Box<T>:\n    item as T\n    Box(item as T):\n        this.item = item\n\n"
           "b = Box<Int>(3)\nprint(b.item)\n")


def record(error_type, message, path, line, column, near):
    return {"severity": 1, "errorType": error_type, "message": message, "path": path, "line": line,
            "column": column, "nearText": near}


CASES = [
    {"name": "a document that compiles has no record",
     "files": {"ok.zv": OK}, "args": ["ok.zv"], "diagnostics": []},
    {"name": "an unexpected token at line 3, column 5",
     "files": {"bad.zv": "x = 1\ny = 2\nz = )\n"}, "args": ["bad.zv"],
     "diagnostics": [record("SyntaxError", "Mismatched parentheses", "bad.zv", 3, 5, ")")]},
    {"name": "the document's text, not the file on disk, is compiled and read back afterwards",
     "files": {"doc.zv": "print(\"disk\"\n", "buffer.zv": "x = 1\nprint(x)\n"},
     "args": ["--text", "buffer.zv", "doc.zv"], "diagnostics": [], "readBack": "x = 1\nprint(x)\n"},
    {"name": "under a parent context",
     "files": {"ok.zv": OK}, "args": ["--parent", "ok.zv"], "diagnostics": []},
    {"name": "kind 1 is a TypeError",
     "files": {"ok.zv": OK}, "args": ["--raise", "1", "", "ok.zv"],
     "diagnostics": [record("TypeError", "raised for the check", "ok.zv", 2, 3, "near")]},
    {"name": "kind 2 with an explicit type name",
     "files": {"ok.zv": OK}, "args": ["--raise", "2", "ValueException", "ok.zv"],
     "diagnostics": [record("ValueException", "raised for the check", "ok.zv", 2, 3, "near")]},
    {"name": "kind 2 without a type name",
     "files": {"ok.zv": OK}, "args": ["--raise", "2", "", "ok.zv"],
     "diagnostics": [record("CompilerError", "raised for the check", "ok.zv", 2, 3, "near")]},
    {"name": "without a position the first frame with a path and a line counts",
     "files": {"ok.zv": OK}, "args": ["--unplaced", "ok.zv"],
     "diagnostics": [record("CompilerError", "raised without a position", "a.zv", 7, 2, "")]},
    {"name": "LLVM rejects the module text",
     "files": {"ok.zv": OK}, "args": ["--bad-ir", "ok.zv"],
     "message_prefix": "Zolv: zolv.ll:", "message_contains": ["error: value doesn't match function result type 'void'",
                                                              "\n  ret i32 0\n      ^\n"],
     "diagnostics": [record("CompilerError", None, "{tmp}/ok.zv", 0, 0, "")]},
    {"name": "a standard exception with an empty text",
     "files": {"ok.zv": OK}, "args": ["--std-error", "", "ok.zv"],
     "diagnostics": [record("CompilerError", "", "{tmp}/ok.zv", 0, 0, "")]},
    {"name": "a standard exception with a text",
     "files": {"ok.zv": OK}, "args": ["--std-error", "disk full", "ok.zv"],
     "diagnostics": [record("CompilerError", "disk full", "{tmp}/ok.zv", 0, 0, "")]},
    {"name": "a standard exception without any text",
     "files": {"ok.zv": OK}, "args": ["--no-text", "ok.zv"],
     "diagnostics": [record("CompilerError", "Unknown compiler error", "{tmp}/ok.zv", 0, 0, "")]},
    {"name": "a generic instance made for the document stays in memory: nothing reaches the cache",
     "files": {"gen.zv": GENERIC}, "args": ["gen.zv"], "diagnostics": [], "no_cache": True},
]


def run_case(tool, case):
    tmp = os.path.realpath(tempfile.mkdtemp(prefix="zolv-check-"))
    problems = []
    try:
        for name, text in case["files"].items():
            with open(os.path.join(tmp, name), "w") as f:
                f.write(text)
        env = dict(os.environ, HOME=tmp, ZOLV_CACHE_HOME=os.path.join(tmp, ".cache"))
        run = subprocess.run([tool] + case["args"], cwd=tmp, env=env, capture_output=True, text=True, timeout=60)
        if run.returncode != 0:
            return [f"exit {run.returncode}: {run.stderr!r}"]
        try:
            result = json.loads(run.stdout)
        except json.JSONDecodeError as error:
            return [f"not JSON ({error}): {run.stdout!r}"]
        got = result["diagnostics"]
        want = json.loads(json.dumps(case["diagnostics"]).replace("{tmp}", tmp))
        if "message_prefix" in case and len(got) == 1:
            message = got[0]["message"]
            if not message.startswith(case["message_prefix"]):
                problems.append(f"message {message!r}")
            for part in case["message_contains"]:
                if part not in message:
                    problems.append(f"message {message!r} lacks {part!r}")
            got = [dict(got[0], message=None)]
        if got != want:
            problems.append(f"diagnostics {got}, expected {want}")
        if result["scopeDepth"] != 0:
            problems.append(f"generated-source scope depth {result['scopeDepth']} after the run")
        document = case["args"][-1]
        want_back = case.get("readBack", case["files"][document])
        if result["readBack"] != want_back:
            problems.append(f"read back {result['readBack']!r}, expected {want_back!r}")
        if case.get("no_cache"):
            written = [os.path.join(d, f) for d, _, fs in os.walk(os.path.join(tmp, ".cache")) for f in fs
                       if "generics" in d]
            if written:
                problems.append(f"generic sources written to the cache: {written}")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    args = parser.parse_args()
    tool = os.path.abspath(args.tool)
    failed = 0
    for case in CASES:
        problems = run_case(tool, case)
        if problems:
            failed += 1
            print(f"FAIL {case['name']}")
            for problem in problems:
                print(f"    {problem}")
    print(f"{len(CASES) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
