"""The runner shared by jsongen.py, regexgen.py and iogen.py: writes scripts
of cases, runs them under zolvw, from the cache or as -x executables, and
compares their output with the expected lines.

A tester whose scripts work on files gives make_script's result two more
members, prepare(folder) and check(folder): each run then starts in a fresh
folder of its own that prepare fills, check answers the problems it finds
in what the script left there (a list of texts), and the folder is removed
after the run."""

import argparse
import os
import random
import shutil
import subprocess
import tempfile

MODES = {"jit": ["jit"], "cache": ["jit", "cache"], "exe": ["exe"], "all": ["jit", "cache", "exe"]}


def zolv_literal(text):
    """A Zolv string literal of text (which holds no NUL)."""
    out = ['"']
    for ch in text:
        o = ord(ch)
        if ch == "\\":
            out.append("\\\\")
        elif ch == '"':
            out.append('\\"')
        elif o < 0x20 or o == 0x7F:
            out.append("\\x%02x" % o)
        else:
            out.append(ch)
    out.append('"')
    return "".join(out)


def run(cmd, cwd, env, timeout=300):
    p = subprocess.run(cmd, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


def first_difference(want, got):
    w, g = want.split("\n"), got.split("\n")
    for k in range(max(len(w), len(g))):
        a = w[k] if k < len(w) else "<none>"
        b = g[k] if k < len(g) else "<none>"
        if a != b:
            return "line %d\n  want: %r\n  got:  %r" % (k + 1, a, b)
    return "same"


def run_scripts(description, script_name, make_script, settle=None):
    """The command line of a tester. make_script(rng, first, count) gives the
    source and the expected output (and prepare and check, see above);
    settle(want, got) may leave cases out of both and answers (want, got,
    number left out)."""
    ap = argparse.ArgumentParser(description=description)
    ap.add_argument("--zolvw", required=True)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--cases", type=int, default=200)
    ap.add_argument("--per-script", type=int, default=50)
    ap.add_argument("--mode", default="all", choices=["jit", "cache", "exe", "all", "mixed"],
                    help="mixed: every script under zolvw, every third one from the cache and as -x too")
    ap.add_argument("--keep", help="folder to keep failing scripts in")
    args = ap.parse_args()

    work = tempfile.mkdtemp(prefix="zolv-" + script_name + "-")
    env = dict(os.environ)
    env["ZOLV_CACHE_HOME"] = os.path.join(work, "cache")
    zolvw = os.path.abspath(args.zolvw)
    rng = random.Random(args.seed)
    failures, left_out, runs = 0, 0, {"jit": 0, "cache": 0, "exe": 0}
    try:
        for first in range(0, args.cases, args.per_script):
            count = min(args.per_script, args.cases - first)
            made = make_script(rng, first, count)
            source, want = made[0], made[1]
            prepare, check = (made[2], made[3]) if len(made) > 2 else (None, None)
            name = "%s-%d" % (script_name, first // args.per_script)
            path = os.path.join(work, name + ".zv")
            with open(path, "w", encoding="utf-8") as f:
                f.write(source)
            modes = MODES.get(args.mode)
            if args.mode == "mixed":
                modes = MODES["all"] if (first // args.per_script) % 3 == 0 else MODES["jit"]
            for mode in modes:
                cwd = work
                if prepare is not None:
                    cwd = os.path.join(work, "run-%s-%s" % (name, mode))
                    os.makedirs(cwd)
                    prepare(cwd)
                if mode == "exe":
                    rc, out, err = run([zolvw, "-x", name + ".zv"], work, env)
                    if rc == 0:
                        rc, out, err = run([os.path.join(work, name)], cwd, env)
                else:
                    rc, out, err = run([zolvw, path if cwd != work else name + ".zv"], cwd, env)
                problems = check(cwd) if check is not None and rc == 0 else []
                runs[mode] += count
                want_here = want
                if settle is not None:
                    want_here, out, n = settle(want, out)
                    left_out += n
                if cwd != work:
                    if args.keep and (rc != 0 or out != want_here or problems):
                        shutil.copytree(cwd, os.path.join(args.keep, os.path.basename(cwd)), symlinks=True,
                                        dirs_exist_ok=True)
                    shutil.rmtree(cwd, ignore_errors=True)
                if rc != 0 or out != want_here or problems:
                    failures += 1
                    print("FAIL seed %d script %s (%s): exit %d\n%s\n%s%s" %
                          (args.seed, name, mode, rc, first_difference(want_here, out),
                           "".join("  file: " + p + "\n" for p in problems[:10]), err[-2000:]))
                    if args.keep:
                        os.makedirs(args.keep, exist_ok=True)
                        shutil.copy(path, args.keep)
                        with open(os.path.join(args.keep, name + ".want"), "w", encoding="utf-8") as f:
                            f.write(want)
                    break
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("cases run: " + ", ".join("%s %d" % kv for kv in runs.items()) +
          ("; left out: %d" % left_out if settle is not None else "") + "; failing scripts: %d" % failures)
    return 1 if failures else 0
