#!/usr/bin/env python3
"""An installation's cache seed through the real zolvw and its preparing script.

  cache_seed_check.py --zolvw BIN --library DIR --script PREPARE

Lays out an installation of its own (BIN linked as bin/zolvw, a copy of the
library DIR as lib/), prepares its seed with PREPARE, then checks, each in a
fresh cache home:
  - the seed: abi.txt holds the ABI of the cache stamp that zolvw writes, and
    lib/ holds the library's objects;
  - a first launch copies the seed instead of compiling: every library object
    in the cache is the seed's own file (one inode), hello prints, and a
    second run from the cache does the same;
  - a program of the user's own classes and of library generic instances
    made while the seed was built (ArrayList<String>, split), under zolvw and
    as a -x executable, prints what it prints in a cache compiled from
    scratch (--clean: no seed), and reuses every seeded object;
  - a library source saved after the seed was prepared: its unit compiles
    again in the user's cache when a program uses it, and the seed stays as
    it was;
  - a seed of another ABI, or one that other users may write, is not used:
    the first launch compiles the library (asked to compile all of it).
"""
import argparse
import os
import shutil
import stat
import subprocess
import sys
import tempfile

HELLO = 'print("Hello, World!")\n'
PROGRAM = """import zolv.collections

class Shelf:
    names as ArrayList<String>
    Shelf():
        this.names = ArrayList<String>()
    put(text as String):
        for part in text.split(","):
            this.names.add(part.upper())
    count() as Int:
        return this.names.size

shelf = Shelf()
shelf.put("tea,jam,bread")
print(shelf.count())
print(shelf.names[2])
"""
PROGRAM_OUT = "3\nBREAD\n"
# Uses the library's StringBuilder unit, whose source the check saves again.
BUILDER = 'b = StringBuilder()\nb.append("Hello, ")\nb.append("World!")\nprint(b.toString())\n'


def clean_env(home, cache, whole=False):
    env = {k: v for k, v in os.environ.items() if not k.startswith(("ZOLV", "ZLASSPATH"))}
    env.pop("XDG_CACHE_HOME", None)
    if whole:
        env["ZOLV_PREPARE_WHOLE_LIBRARY"] = "1"
    env["HOME"] = home
    env["ZOLV_CACHE_HOME"] = cache
    return env


def run(command, work, env, timeout=300):
    return subprocess.run(command, cwd=work, env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          timeout=timeout)


def objects_below(root):
    found = {}
    for directory, _, files in os.walk(root):
        for name in files:
            if name.endswith(".o"):
                path = os.path.join(directory, name)
                found[os.path.relpath(path, root)] = os.stat(path).st_ino
    return found


def library_cache(cache):
    """The one library cache directory (version/lib/key) of a cache home."""
    found = []
    for version in os.listdir(cache):
        lib = os.path.join(cache, version, "lib")
        if os.path.isdir(lib):
            found += [os.path.join(lib, key) for key in os.listdir(lib)]
    return found[0] if len(found) == 1 else None


class Checker:
    def __init__(self):
        self.failures = 0
        self.total = 0

    def check(self, condition, what):
        self.total += 1
        if not condition:
            self.failures += 1
            print("FAIL:", what)
        return condition


def install(zolvw, library, root):
    os.makedirs(os.path.join(root, "bin"))
    target = os.path.join(root, "bin", "zolvw")
    try:
        os.link(zolvw, target)
    except OSError:
        shutil.copy2(zolvw, target)
    lib = os.path.join(root, "lib")
    os.makedirs(lib)
    for name in os.listdir(library):
        source = os.path.realpath(os.path.join(library, name))
        if name in ("zolv", "services"):
            shutil.copytree(source, os.path.join(lib, name))
        else:
            os.symlink(source, os.path.join(lib, name))
    return target


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zolvw", required=True)
    parser.add_argument("--library", required=True)
    parser.add_argument("--script", required=True)
    options = parser.parse_args()
    checker = Checker()
    work = tempfile.mkdtemp(prefix="zolv-seed-", dir=os.path.dirname(os.path.realpath(options.zolvw)))
    try:
        os.chmod(work, 0o755)
        root = os.path.join(work, "inst")
        zolvw = install(options.zolvw, options.library, root)
        with open(os.path.join(work, "hello.zv"), "w") as out:
            out.write(HELLO)
        with open(os.path.join(work, "my-shelf.zv"), "w") as out:
            out.write(PROGRAM)
        with open(os.path.join(work, "builder.zv"), "w") as out:
            out.write(BUILDER)
        prepared = run(["bash", options.script, zolvw], work, clean_env(work, os.path.join(work, "unused")), 600)
        if not checker.check(prepared.returncode == 0, f"the seed is prepared: {prepared.stderr}"):
            return 1
        seed = os.path.join(root, "cache-seed")
        seeded = objects_below(os.path.join(seed, "lib"))
        checker.check(len(seeded) > 50, f"the seed holds the library's objects ({len(seeded)})")

        # A first launch copies the seed.
        cache = os.path.join(work, "first")
        env = clean_env(work, cache)
        for attempt in ("first launch", "second run"):
            done = run([zolvw, "hello.zv"], work, env)
            checker.check(done.returncode == 0 and done.stdout == "Hello, World!\n",
                          f"{attempt}: hello prints ({done.returncode}: {done.stderr})")
        with open(os.path.join(seed, "abi.txt")) as handle:
            seed_abi = handle.read().strip()
        stamps = [os.path.join(cache, v, ".zolv-compiler-abi") for v in os.listdir(cache)
                  if os.path.isfile(os.path.join(cache, v, ".zolv-compiler-abi"))]
        with open(stamps[0]) as handle:
            checker.check(seed_abi == handle.read().strip(), "the seed's ABI is the cache stamp's")
        user_lib = library_cache(cache)
        in_cache = objects_below(user_lib)
        checker.check(in_cache == seeded, "every library object of the first launch is the seed's own file "
                      f"({sum(1 for k in in_cache if seeded.get(k) != in_cache[k])} compiled)")

        # A program of its own classes and of the seed's generic instances.
        scratch = clean_env(work, os.path.join(work, "scratch"))
        reference = run([zolvw, "--clean", "my-shelf.zv"], work, scratch)
        # --clean reports its removal and the rebuild before the program's lines.
        checker.check(reference.stdout.endswith("\n" + PROGRAM_OUT), f"from scratch: {reference.stdout!r} {reference.stderr}")
        done = run([zolvw, "my-shelf.zv"], work, env)
        checker.check(done.stdout == PROGRAM_OUT, f"seeded: {done.stdout!r} {done.stderr}")
        built = run([zolvw, "-x", "my-shelf.zv"], work, env)
        executable = os.path.join(work, "my-shelf")
        checker.check(built.returncode == 0 and os.path.isfile(executable), f"-x builds: {built.stderr}")
        if os.path.isfile(executable):
            ran = run([executable], work, env)
            checker.check(ran.stdout == PROGRAM_OUT, f"-x runs: {ran.stdout!r} {ran.stderr}")
        after = objects_below(user_lib)
        replaced = [k for k, inode in seeded.items() if after.get(k) != inode]
        checker.check(not replaced, f"the seeded objects are reused: {replaced[:5]}")

        # A library source saved after the seed was prepared.
        edited = os.path.join(root, "lib", "zolv", "StringBuilder.zv")
        os.utime(edited)
        cache = os.path.join(work, "edited")
        done = run([zolvw, "builder.zv"], work, clean_env(work, cache))
        checker.check(done.stdout == "Hello, World!\n", f"after an edit: {done.stderr}")
        in_cache = objects_below(library_cache(cache))
        checker.check(in_cache.get("zolv/StringBuilder.o") not in (None, seeded.get("zolv/StringBuilder.o")),
                      "the edited unit compiles again")
        checker.check(objects_below(os.path.join(seed, "lib")) == seeded, "the seed stays as it was")

        # Seeds that are not used.
        for name, spoil in (("another ABI", lambda: open(os.path.join(seed, "abi.txt"), "w").write("1\n")),
                            ("writable by others", lambda: os.chmod(seed, 0o777))):
            with open(os.path.join(seed, "abi.txt"), "w") as out:
                out.write(seed_abi + "\n")
            os.chmod(seed, 0o755)
            spoil()
            cache = os.path.join(work, "spoilt-" + name.replace(" ", "-"))
            done = run([zolvw, "hello.zv"], work, clean_env(work, cache, whole=True))
            checker.check(done.stdout == "Hello, World!\n", f"{name}: {done.stderr}")
            in_cache = objects_below(library_cache(cache))
            shared = [k for k, inode in in_cache.items() if seeded.get(k) == inode]
            checker.check(len(in_cache) > 50 and not shared, f"{name}: the library is compiled ({len(shared)} seeded)")
        os.chmod(seed, 0o755)
    finally:
        for directory, folders, _ in os.walk(work):
            for folder in folders:
                os.chmod(os.path.join(directory, folder), stat.S_IRWXU)
        shutil.rmtree(work, ignore_errors=True)
    print(f"{checker.total - checker.failures} passed, {checker.failures} failed")
    return 1 if checker.failures else 0


if __name__ == "__main__":
    sys.exit(main())
