#!/usr/bin/env python3
"""The first launch of a version through the real zolvw, on fresh caches.

  first_launch_check.py --zolvw BIN --library DIR --status FILE

DIR is the standard-library root that BIN uses; FILE the library's compile
status table (every "compiles" source there is a unit of the bootstrap).
When a cache seed lies beside DIR (the build tree's zolv_cache_seed), every
run takes the same library from an installation without one.
Checks, each in a cache home of its own, with the whole library asked for
(ZOLV_PREPARE_WHOLE_LIBRARY=1, as the seed and the tests' shared cache ask):
  - a fresh cache: hello.zv compiles the whole library once, writes the
    marker (its five lines, the build's fingerprint) and prints hello; a
    later run only reads the marker (strace: no lock, no listing of the
    library, nothing written under the first-launch state);
  - two runs on one fresh cache while flock(1) holds the bootstrap lock: both
    wait; released, exactly one compiles the library;
  - a corrupt or truncated marker counts as absent and is written again;
  - a library file that does not compile: its error with file, line and
    column, exit 1, no marker; the next run tries again; mended, it passes;
  - a cache home where the first-launch tree cannot be created: the
    message naming the directory, exit 1.
And without it, where units compile when a program first needs them:
  - a library file that does not compile: hello runs and the marker is
    written; a program using that class gets the error with file, line and
    column, exit 1, and again on the next run; mended, it passes.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading

HELLO = 'print("Hello, World!")\n'
HEADER = "ZOLV_STANDARD_LIBRARY_CACHE"
VERSION = "0.1.6"
ABI = "275"


# The installation every run uses (ZOLV_HOME) when the build tree holds a
# cache seed beside its library: the same library, without the seed, so that
# the first launches compile it.
SEEDLESS_HOME = None


WHOLE_LIBRARY = {"ZOLV_PREPARE_WHOLE_LIBRARY": "1"}


def clean_env(work, cache, extra=None, whole=True):
    env = {k: v for k, v in os.environ.items() if not k.startswith(("ZOLV", "ZLASSPATH"))}
    env.pop("XDG_CACHE_HOME", None)
    if whole:
        env.update(WHOLE_LIBRARY)
    env["HOME"] = work
    env["ZOLV_CACHE_HOME"] = cache
    if SEEDLESS_HOME:
        env["ZOLV_HOME"] = SEEDLESS_HOME
    env.update(extra or {})
    return env


def run(command, work, env, timeout=300):
    return subprocess.run(command, cwd=work, env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          timeout=timeout)


def marker_paths(cache):
    """(marker, lock file) of the one library key under the cache's state tree."""
    state = os.path.join(cache, ".first-launch", VERSION)
    keys = [n for n in os.listdir(state) if not n.startswith(".")] if os.path.isdir(state) else []
    if len(keys) != 1:
        return None, None
    return (os.path.join(state, keys[0], ".zolv-stdlib-ready"),
            os.path.join(state, ".stdlib-bootstrap-" + keys[0] + ".lock"))


def library_objects(cache):
    found = []
    for directory, _, files in os.walk(os.path.join(cache, VERSION, "lib")):
        found += [os.path.join(directory, f) for f in files if f.endswith(".o")]
    return found


def compiling_units(status):
    units = []
    with open(status, encoding="utf-8") as handle:
        for line in handle:
            line = line.strip()
            if line and not line.startswith("#") and line.endswith(": compiles"):
                units.append(line.split(": ")[0])
    return units


def traced_library_writes(zolvw, work, env, trace):
    """Runs hello.zv under strace; returns (result, renames into the library cache)."""
    result = run(["strace", "-f", "-qq", "-e", "trace=rename,renameat,renameat2", "-o", trace, zolvw, "hello.zv"],
                 work, env)
    with open(trace, encoding="utf-8", errors="replace") as handle:
        renames = [line for line in handle if "/" + VERSION + "/lib/" in line and ".o\"" in line]
    return result, renames


def check_fresh_then_warm(zolvw, library, status, fingerprint, problems):
    with tempfile.TemporaryDirectory(prefix="zolv-first-launch-") as work:
        cache = os.path.join(work, "cache")
        env = clean_env(work, cache)
        with open(os.path.join(work, "hello.zv"), "w", encoding="utf-8") as handle:
            handle.write(HELLO)
        cold, renames = traced_library_writes(zolvw, work, env, os.path.join(work, "cold.trace"))
        if cold.returncode != 0 or cold.stdout != "Hello, World!\n":
            problems.append(f"fresh cache: exit {cold.returncode}, stdout {cold.stdout!r}, stderr {cold.stderr!r}")
            return
        marker, lock = marker_paths(cache)
        if marker is None or not os.path.isfile(marker):
            problems.append("fresh cache: no marker written")
            return
        with open(marker, "rb") as handle:
            text = handle.read().decode("latin-1")
        want = f"{HEADER}\nformat=1\nversion={VERSION}\nabi={ABI}\nfingerprint={fingerprint}\n"
        if text != want:
            problems.append(f"fresh cache: marker {text!r}, expected {want!r}")
        if (os.stat(lock).st_mode & 0o777) != 0o600:
            problems.append(f"fresh cache: lock file mode {os.stat(lock).st_mode & 0o777:o}")
        units = compiling_units(status)
        objects = {os.path.basename(p)[:-2] for p in library_objects(cache)}
        missing = [u for u in units if os.path.basename(u)[:-3] not in objects]
        if missing:
            problems.append(f"fresh cache: library units without an object: {missing[:5]}")
        if len(renames) < len(units):
            problems.append(f"fresh cache: {len(renames)} library objects published, expected {len(units)} at least")

        # The warm run reads the marker and touches neither the lock nor the library.
        trace = os.path.join(work, "warm.trace")
        warm = run(["strace", "-f", "-qq", "-e", "trace=%file,flock,getdents64,write", "-o", trace, zolvw,
                    "hello.zv"], work, env)
        with open(trace, encoding="utf-8", errors="replace") as handle:
            calls = handle.read().splitlines()
        if warm.returncode != 0 or warm.stdout != "Hello, World!\n":
            problems.append(f"warm: exit {warm.returncode}, stdout {warm.stdout!r}")
        if not any(".zolv-stdlib-ready" in c and "open" in c for c in calls):
            problems.append("warm: the marker was not read")
        for call in calls:
            if re.search(r"\bflock\(", call) or ".stdlib-bootstrap-" in call:
                problems.append(f"warm: touched the lock: {call}")
            if ".first-launch" in call and re.search(r"O_WRONLY|O_RDWR|O_CREAT|rename|unlink|mkdir", call):
                problems.append(f"warm: wrote first-launch state: {call}")
        opened = [c for c in calls if c.split(" ", 1)[-1].startswith("openat(") and "O_DIRECTORY" in c
                  and os.path.realpath(library) in c]
        listed = [c for c in calls if "getdents64" in c]
        if opened and listed:
            problems.append(f"warm: listed the library: {opened[:2]}")
        if library_objects(cache) and run([zolvw, "hello.zv"], work, env).returncode != 0:
            problems.append("warm: a third run failed")

        # A corrupt or truncated marker counts as absent: it is written again.
        for broken in (text[: len(text) // 2], text.replace("abi=" + ABI, "abi=0" + ABI)):
            with open(marker, "w", encoding="latin-1") as handle:
                handle.write(broken)
            again = run([zolvw, "hello.zv"], work, env)
            with open(marker, encoding="latin-1") as handle:
                rewritten = handle.read()
            if again.returncode != 0 or again.stdout != "Hello, World!\n" or rewritten != want:
                problems.append(f"broken marker {broken[-12:]!r}: exit {again.returncode}, marker {rewritten!r}")


def check_racing_runs(zolvw, problems):
    with tempfile.TemporaryDirectory(prefix="zolv-first-launch-race-") as work:
        # The lock file's name comes from a run in another cache of the same library.
        probe = os.path.join(work, "probe")
        env = clean_env(work, probe)
        with open(os.path.join(work, "hello.zv"), "w", encoding="utf-8") as handle:
            handle.write(HELLO)
        if run([zolvw, "hello.zv"], work, env).returncode != 0:
            problems.append("race: the probe run failed")
            return
        probe_marker, probe_lock = marker_paths(probe)
        cache = os.path.join(work, "cache")
        lock = os.path.join(cache, os.path.relpath(probe_lock, probe))
        marker = os.path.join(cache, os.path.relpath(probe_marker, probe))
        os.makedirs(os.path.dirname(lock), mode=0o700)
        os.chmod(cache, 0o700)
        os.chmod(os.path.join(cache, ".first-launch"), 0o700)
        env = clean_env(work, cache)
        # flock(1) takes the lock and says so on a pipe; it holds it until its
        # standard input closes.
        holder = subprocess.Popen(["flock", lock, "sh", "-c", "echo held; read line"], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, text=True)
        try:
            if holder.stdout.readline().strip() != "held":
                problems.append("race: flock did not take the lock")
                return
            # Each run's trace comes through a pipe; a reader keeps it and
            # signals once the run has tried the lock and been refused.
            runners = []
            for index in range(2):
                fifo = os.path.join(work, f"race{index}.fifo")
                os.mkfifo(fifo)
                process = subprocess.Popen(
                    ["strace", "-f", "-qq", "-e", "trace=rename,renameat,renameat2,flock", "-o", fifo, zolvw,
                     "hello.zv"], cwd=work, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                    stderr=subprocess.PIPE, text=True)
                lines, refused = [], threading.Event()

                def drain(fifo=fifo, lines=lines, refused=refused):
                    with open(fifo, encoding="utf-8", errors="replace") as handle:
                        for line in handle:
                            lines.append(line)
                            if "EWOULDBLOCK" in line or "EAGAIN" in line:
                                refused.set()
                    refused.set()

                reader = threading.Thread(target=drain, daemon=True)
                reader.start()
                runners.append((process, lines, refused, reader))
            for process, _, refused, _ in runners:
                refused.wait(timeout=120)
                if process.poll() is not None:
                    problems.append(f"race: a run ended while the lock was held: {process.communicate()}")
                    return
            if os.path.exists(marker):
                problems.append("race: a marker appeared while the lock was held")
            holder.stdin.close()
            holder.wait(timeout=60)
            compiled = 0
            for process, lines, _, reader in runners:
                out, err = process.communicate(timeout=300)
                reader.join(timeout=60)
                if process.returncode != 0 or out != "Hello, World!\n":
                    problems.append(f"race: exit {process.returncode}, stdout {out!r}, stderr {err!r}")
                published = [l for l in lines if "/" + VERSION + "/lib/" in l and ".o\"" in l and "rename" in l]
                compiled += bool(published)
            if compiled != 1:
                problems.append(f"race: {compiled} runs compiled the library, expected exactly one")
            if not os.path.isfile(marker):
                problems.append("race: no marker after both runs")
        finally:
            if holder.poll() is None:
                holder.kill()


def check_broken_library(zolvw, library, problems):
    with tempfile.TemporaryDirectory(prefix="zolv-first-launch-broken-") as work:
        installation = os.path.join(work, "inst")
        # The library's sources only: its native archives are not needed here.
        shutil.copytree(library, os.path.join(installation, "lib"), symlinks=False,
                        ignore=lambda directory, names: [n for n in names if n == "native"])
        broken = os.path.join(installation, "lib", "zolv", "Broken.zv")
        with open(broken, "w", encoding="utf-8") as handle:
            handle.write("package zolv\n\nclass Broken:\n    value as = 3\n")
        cache = os.path.join(work, "cache")
        env = clean_env(work, cache, {"ZOLV_HOME": installation})
        with open(os.path.join(work, "hello.zv"), "w", encoding="utf-8") as handle:
            handle.write(HELLO)
        for attempt in ("first", "second"):
            result = run([zolvw, "hello.zv"], work, env)
            marker, _ = marker_paths(cache)
            if result.returncode != 1:
                problems.append(f"broken library, {attempt} run: exit {result.returncode}, stdout {result.stdout!r}")
            if "Broken.zv" not in result.stderr or not re.search(r"column \d+, line 4", result.stderr):
                problems.append(f"broken library, {attempt} run: stderr {result.stderr!r}")
            if "Hello, World!" in result.stdout:
                problems.append(f"broken library, {attempt} run: the script ran")
            if marker is not None and os.path.exists(marker):
                problems.append(f"broken library, {attempt} run: a marker was written")
        with open(broken, "w", encoding="utf-8") as handle:
            handle.write("package zolv\n\nclass Broken:\n    value as Int\n")
        mended = run([zolvw, "hello.zv"], work, env)
        marker, _ = marker_paths(cache)
        if mended.returncode != 0 or mended.stdout != "Hello, World!\n" or not (marker and os.path.exists(marker)):
            problems.append(f"mended library: exit {mended.returncode}, stderr {mended.stderr!r}")


def check_broken_library_on_demand(zolvw, library, problems):
    with tempfile.TemporaryDirectory(prefix="zolv-first-launch-broken-") as work:
        installation = os.path.join(work, "inst")
        shutil.copytree(library, os.path.join(installation, "lib"), symlinks=False,
                        ignore=lambda directory, names: [n for n in names if n == "native"])
        broken = os.path.join(installation, "lib", "zolv", "Broken.zv")
        with open(broken, "w", encoding="utf-8") as handle:
            handle.write("package zolv\n\nclass Broken:\n    value as = 3\n")
        cache = os.path.join(work, "cache")
        env = clean_env(work, cache, {"ZOLV_HOME": installation}, whole=False)
        with open(os.path.join(work, "hello.zv"), "w", encoding="utf-8") as handle:
            handle.write(HELLO)
        with open(os.path.join(work, "uses-broken.zv"), "w", encoding="utf-8") as handle:
            handle.write("b = Broken()\nprint(b is Broken)\n")
        hello = run([zolvw, "hello.zv"], work, env)
        marker, _ = marker_paths(cache)
        if hello.returncode != 0 or hello.stdout != "Hello, World!\n" or not (marker and os.path.exists(marker)):
            problems.append(f"broken unit on demand, hello: exit {hello.returncode}, stderr {hello.stderr!r}")
        for attempt in ("first", "second"):
            result = run([zolvw, "uses-broken.zv"], work, env)
            if result.returncode != 1 or result.stdout != "":
                problems.append(f"broken unit on demand, {attempt} use: exit {result.returncode}, "
                                f"stdout {result.stdout!r}")
            if "Broken.zv" not in result.stderr or not re.search(r"column \d+, line 4", result.stderr):
                problems.append(f"broken unit on demand, {attempt} use: stderr {result.stderr!r}")
        with open(broken, "w", encoding="utf-8") as handle:
            handle.write("package zolv\n\nclass Broken:\n    value as Int = 3\n")
        mended = run([zolvw, "uses-broken.zv"], work, env)
        if mended.returncode != 0 or mended.stdout != "true\n":
            problems.append(f"mended unit on demand: exit {mended.returncode}, stdout {mended.stdout!r}, "
                            f"stderr {mended.stderr!r}")


def check_unwritable_state(zolvw, problems):
    with tempfile.TemporaryDirectory(prefix="zolv-first-launch-state-") as work:
        cache = os.path.join(work, "cache")
        os.mkdir(cache, 0o700)
        # A file where the first-launch tree belongs stops even root.
        with open(os.path.join(cache, ".first-launch"), "w", encoding="utf-8") as handle:
            handle.write("not a directory\n")
        with open(os.path.join(work, "hello.zv"), "w", encoding="utf-8") as handle:
            handle.write(HELLO)
        result = run([zolvw, "hello.zv"], work, clean_env(work, cache))
        want = f"Unable to create Zolv cache root '{cache}/.first-launch/{VERSION}': "
        if result.returncode != 1 or want not in result.stderr or "Hello" in result.stdout:
            problems.append(f"unwritable state: exit {result.returncode}, stderr {result.stderr!r}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zolvw", required=True)
    parser.add_argument("--library", required=True)
    parser.add_argument("--status", required=True)
    parser.add_argument("--fingerprint", required=True)
    args = parser.parse_args()
    zolvw = os.path.abspath(args.zolvw)
    with open(args.fingerprint, encoding="utf-8") as handle:
        fingerprint = handle.readline().strip()
    if not re.fullmatch(r"[0-9a-f]{64}", fingerprint):
        print(f"first_launch_check: {args.fingerprint} holds no fingerprint", file=sys.stderr)
        return 1
    global SEEDLESS_HOME
    library = os.path.realpath(args.library)
    seedless = None
    if os.path.isdir(os.path.join(os.path.dirname(library), "cache-seed")):
        seedless = tempfile.mkdtemp(prefix="zolv-seedless-")
        os.makedirs(os.path.join(seedless, "lib"))
        for name in os.listdir(library):
            os.symlink(os.path.realpath(os.path.join(library, name)), os.path.join(seedless, "lib", name))
        SEEDLESS_HOME = seedless
        library = os.path.join(seedless, "lib")
    try:
        return check_all(zolvw, library, args.status, fingerprint)
    finally:
        if seedless:
            shutil.rmtree(seedless, ignore_errors=True)


def check_all(zolvw, library, status, fingerprint):
    problems = []
    check_fresh_then_warm(zolvw, library, status, fingerprint, problems)
    check_racing_runs(zolvw, problems)
    check_broken_library(zolvw, os.path.realpath(library), problems)
    check_broken_library_on_demand(zolvw, os.path.realpath(library), problems)
    check_unwritable_state(zolvw, problems)
    for problem in problems:
        print("FAIL " + problem)
    print("first launch: " + ("FAIL" if problems else "passed"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
