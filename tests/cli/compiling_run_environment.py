#!/usr/bin/env python3
"""A program whose own unit compiles (a first run, --rebuild, a -x build) is
given what the user gave it, as a run from the cache is: a large script (the
size at which zolvw readies its heap for the compilation) prints its
environment as it reads it and as a child process sees it, byte for byte,
with and without allocator settings of the user's own in GLIBC_TUNABLES
and MALLOC_TOP_PAD_; its standard input; lines in their order; its exit
code. A script that signals itself ends by that signal.

Usage: compiling_run_environment.py --zolvw BIN
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from prepared_library import seed_cache_home  # noqa: E402

RUN_TIMEOUT_SECONDS = 300
# Well past the size from which zolvw prepares its heap (8 KiB).
PADDING = "".join(f"# {i:05d} a comment line that makes this source large enough for a big unit\n"
                  for i in range(120))

REPORTER = PADDING + '''import zolv.process

env = Application.environmentVariables
for key in env.keys():
    print("env " + key + "=" + env[key])
child = Process.execute(["/usr/bin/env"])
print("child " + child.exitCode.toString())
print(child.output)
text = Application.in.readAll()
print("input " + text.size.toString() + " [" + text + "]")
print("first")
Application.err.write("to stderr\\n")
print("second")
Application.exit(3)
'''

SELF_SIGNAL = PADDING + '''import zolv.process

Process.execute(["/bin/kill", "-TERM", Application.pid.toString()])
print("not reached")
'''

STDIN = "line one\nzwei drei\n\u00e9t\u00e9\n"

USER_SETTINGS = [
    {},
    {"GLIBC_TUNABLES": "glibc.malloc.top_pad=1048576:glibc.malloc.arena_max=4"},
    {"GLIBC_TUNABLES": "glibc.malloc.hugetlb=0", "MALLOC_TOP_PAD_": "4096"},
    {"GLIBC_TUNABLES": ""},
]


def expected_stdout(env):
    lines = [f"env {key}={env[key]}" for key in sorted(env)]
    lines.append("child 0")
    lines += [f"{key}={value}" for key, value in env.items()]
    lines.append(f"input {len(STDIN)} [{STDIN}]")
    lines += ["first", "second"]
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zolvw", required=True)
    zolvw = os.path.realpath(parser.parse_args().zolvw)
    failures = []
    checked = [0]
    tmp = tempfile.mkdtemp(prefix="compiling-run-")
    try:
        cache = os.path.join(tmp, "cache")
        seed_cache_home(zolvw, cache, tmp)
        work = os.path.join(tmp, "my-app")
        os.makedirs(work)
        with open(os.path.join(work, "env-report.zv"), "w", encoding="utf-8") as f:
            f.write(REPORTER)
        with open(os.path.join(work, "self-signal.zv"), "w", encoding="utf-8") as f:
            f.write(SELF_SIGNAL)
        base = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": tmp, "ZOLV_CACHE_HOME": cache,
                "ODD_VALUE": "a b=c:d \u00e9 $HOME ; 'q' \"qq\"", "EMPTY_VALUE": ""}

        def run(command, env, stdin=""):
            return subprocess.run(command, cwd=work, env=env, input=stdin.encode(), capture_output=True,
                                  timeout=RUN_TIMEOUT_SECONDS)

        def check(name, result, env):
            checked[0] += 1
            out = result.stdout.decode("utf-8", "replace")
            err = result.stderr.decode("utf-8", "replace")
            want = expected_stdout(env)
            if result.returncode != 3 or out != want or "to stderr\n" not in err:
                failures.append(f"{name}: exit {result.returncode}\n--- stdout\n{out}--- expected\n{want}"
                                f"--- stderr\n{err}")

        for index, settings in enumerate(USER_SETTINGS):
            env = dict(base, **settings)
            # The first run compiles the unit; --rebuild compiles it again; the
            # third run takes it from the cache.
            check(f"settings {settings}: first run", run([zolvw, "env-report.zv"], env, STDIN), env)
            check(f"settings {settings}: --rebuild", run([zolvw, "--rebuild", "env-report.zv"], env, STDIN), env)
            check(f"settings {settings}: from the cache", run([zolvw, "env-report.zv"], env, STDIN), env)
            if index == 1:
                built = run([zolvw, "-x", "--rebuild", "env-report.zv"], env)
                if built.returncode != 0:
                    checked[0] += 1
                    failures.append(f"-x build: exit {built.returncode}: {built.stderr.decode()}")
                else:
                    check(f"settings {settings}: the -x executable", run([os.path.join(work, "env-report")], env,
                                                                         STDIN), env)
        for mode in ([], ["--rebuild"]):
            checked[0] += 1
            result = run([zolvw] + mode + ["self-signal.zv"], base)
            if result.returncode != -signal.SIGTERM or b"not reached" in result.stdout:
                failures.append(f"self-signal {mode}: exit {result.returncode}, stdout {result.stdout!r}")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    for failure in failures:
        print("FAIL " + failure)
    print(f"{checked[0] - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
