#!/usr/bin/env python3
"""Standard-library units compiled when a program first needs them.

A first launch in a fresh cache home compiles no library unit: it writes the
library's marker, and each program compiles the units it uses and the units
those depend on, the rest staying uncompiled until a later program needs
them. Checked through a private installation of the build's zolvw (its
library copied, so that a library source can change on disk):
  - hello compiles no library object; the marker is written;
  - a program using IOException compiles zolv/io/IOException and the unit it
    extends, zolv/Exception, and nothing else; a later program using JSON
    adds zolv/io/json/JSON and leaves the two objects as they were;
  - a class loaded by name that no program compiled yet gives what it gives
    with the whole library compiled;
  - a changed library source (the dependency zolv/Exception) is compiled
    again, and the program prints what the new source says;
  - -x and -c from the partly filled cache: the executable prints what zolvw
    prints, the object file is an ELF object;
  - two processes compiling the same units into one fresh cache at once both
    print the right text, and a third run compiles nothing;
  - with ZOLV_PREPARE_WHOLE_LIBRARY=1 the first launch compiles every
    non-generic unit (a file whose first type header named after it has no
    generic parameters), as the seed and the tests' shared cache need.

Usage: library_on_demand.py --zolvw BIN
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

from installations import RUN_TIMEOUT_SECONDS, check, environment, failures, install, run

HELLO = 'print("Hello, World!")\n'
ERRORS = 'import zolv.io\ne = IOException("disk gone")\nprint(e.message)\n'
JSON_APP = 'import zolv.io.json\nprint(JSON.stringify(JSON.parse("[1, 2, {\\"a\\": true}]")))\n'
BY_NAME = 't = ClassLoader.getSystem().loadClass("zolv.events.EventDispatcher")\nprint(t.name)\nprint(t)\n'
PATHS = ('import zolv.io\n'
         'class Note:\n'
         '    name as String = ""\n'
         '    Note(name as String):\n'
         '        this.name = name\n'
         'p = Path.cwd.resolve("a/../" + Note("notes.txt").name)\n'
         'print(p.name)\n'
         'print(p.extension)\n'
         'print(p.exists)\n')
PATHS_OUT = "notes.txt\ntxt\nfalse\n"

HEADER = re.compile(r"^\s*(?:(?:public|private|protected|internal|abstract|final|open|sealed|static)\s+)*"
                    r"(?:class|interface|enum|struct)\s+([A-Za-z_]\w*)\s*(<)?")


def library_objects(cache):
    """The library cache's objects (path below the library key -> (inode,
    write time)), generic instances left out."""
    found = {}
    for version in os.listdir(cache):
        lib = os.path.join(cache, version, "lib")
        if not os.path.isdir(lib):
            continue
        for directory, _, files in os.walk(lib):
            for name in files:
                if not name.endswith(".o") or "__T_" in name or "__GM_" in name:
                    continue
                path = os.path.join(directory, name)
                key = os.path.relpath(path, lib).split(os.sep, 1)[1][:-2]
                status = os.stat(path)
                found[key] = (status.st_ino, status.st_mtime_ns)
    return found


def object_file(cache, key):
    for version in os.listdir(cache):
        lib = os.path.join(cache, version, "lib")
        for name in os.listdir(lib) if os.path.isdir(lib) else []:
            path = os.path.join(lib, name, key + ".o")
            if os.path.exists(path):
                return path
    raise RuntimeError(f"no object of {key} in {cache}")


def non_generic_units(library):
    units = set()
    for directory, _, files in os.walk(library, followlinks=True):
        for name in files:
            if not name.endswith(".zv"):
                continue
            stem, generic = name[:-3], False
            with open(os.path.join(directory, name), encoding="utf-8") as handle:
                for line in handle:
                    match = HEADER.match(line)
                    if match and match.group(1) == stem:
                        generic = match.group(2) is not None
                        break
            if not generic:
                units.add(os.path.relpath(os.path.join(directory, name), library)[:-3])
    return units


def write(folder, name, text):
    with open(os.path.join(folder, name), "w", encoding="utf-8") as handle:
        handle.write(text)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zolvw", required=True)
    arguments = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="zolv-on-demand-") as work:
        zolvw = install(arguments.zolvw, os.path.join(work, "inst"))
        library = os.path.join(work, "inst", "lib")
        folder = os.path.join(work, "app")
        os.makedirs(folder)
        for name, text in [("hello.zv", HELLO), ("errors.zv", ERRORS), ("json-app.zv", JSON_APP),
                           ("by-name.zv", BY_NAME), ("my-app.zv", PATHS)]:
            write(folder, name, text)
        cache = os.path.join(work, "cache")
        env = environment(work, cache)

        done = run([zolvw, "hello.zv"], folder, env)
        check(done.returncode == 0 and done.stdout == "Hello, World!\n", f"hello runs: {done.stdout!r} {done.stderr!r}")
        check(library_objects(cache) == {}, f"hello compiles no library unit: {sorted(library_objects(cache))[:8]}")
        markers = [os.path.join(d, f) for d, _, fs in os.walk(os.path.join(cache, ".first-launch")) for f in fs
                   if f == ".zolv-stdlib-ready"]
        check(len(markers) == 1, "the first launch writes the library's marker")

        done = run([zolvw, "errors.zv"], folder, env)
        check(done.stdout == "disk gone\n", f"IOException program: {done.stdout!r} {done.stderr!r}")
        first = library_objects(cache)
        check(set(first) == {"zolv/io/IOException", "zolv/Exception"},
              f"IOException and the unit it extends, nothing else: {sorted(first)[:8]}")

        done = run([zolvw, "json-app.zv"], folder, env)
        check(done.stdout == '[1,2,{"a":true}]\n', f"JSON program: {done.stdout!r} {done.stderr!r}")
        second = library_objects(cache)
        check(set(second) == set(first) | {"zolv/io/json/JSON"}, f"a later program adds JSON: {sorted(second)[:8]}")
        check(all(second[k] == first[k] for k in first), "the objects compiled before stay as they were")

        # The same class by name with the whole library compiled, in a cache of its own.
        whole_cache = os.path.join(work, "whole-cache")
        whole_env = environment(work, whole_cache, ZOLV_PREPARE_WHOLE_LIBRARY="1")
        whole = run([zolvw, "by-name.zv"], folder, whole_env)
        done = run([zolvw, "by-name.zv"], folder, env)
        check(done.returncode == 0 and done.stdout == whole.stdout == "EventDispatcher\nzolv.events.EventDispatcher\n",
              f"a class by name: {done.stdout!r} {done.stderr!r}, whole library {whole.stdout!r} {whole.stderr!r}")
        units = non_generic_units(library)
        compiled = library_objects(whole_cache)
        check(len(units) > 100 and units <= set(compiled),
              f"the whole library on request: {len(units)} units, missing {sorted(units - set(compiled))[:5]}")

        # A dependency changed on disk: IOException's base prefixes messages now.
        exception = os.path.join(library, "zolv", "Exception.zv")
        with open(exception, encoding="utf-8") as handle:
            text = handle.read()
        changed = text.replace("        this.message = message\n", '        this.message = "!" + message\n', 1)
        check(changed != text, "the library's Exception sets its message as this test expects")
        with open(exception, "w", encoding="utf-8") as handle:
            handle.write(changed)
        later = os.stat(exception).st_mtime + 2
        os.utime(exception, (later, later))
        before = library_objects(cache)
        done = run([zolvw, "errors.zv"], folder, env)
        check(done.stdout == "!disk gone\n", f"the changed dependency takes effect: {done.stdout!r} {done.stderr!r}")
        after = library_objects(cache)
        check(after["zolv/Exception"] != before["zolv/Exception"], "the changed dependency's object is rebuilt")
        check(after["zolv/io/json/JSON"] == before["zolv/io/json/JSON"], "an unrelated object stays")

        # -x and -c from the partly filled cache.
        expected = run([zolvw, "my-app.zv"], folder, env)
        check(expected.stdout == PATHS_OUT, f"Path program: {expected.stdout!r} {expected.stderr!r}")
        os.remove(object_file(cache, "zolv/io/Path"))
        built = run([zolvw, "-x", "my-app.zv"], folder, env)
        executable = os.path.join(folder, "my-app")
        check(built.returncode == 0 and os.path.exists(executable), f"-x builds: {built.stdout!r} {built.stderr!r}")
        if os.path.exists(executable):
            done = run([executable], folder, env)
            check(done.stdout == PATHS_OUT, f"the executable prints what zolvw prints: {done.stdout!r} {done.stderr!r}")
        check("zolv/io/Path" in library_objects(cache), "-x compiles the missing library unit")
        object_path = os.path.join(folder, "my.o")
        built = run([zolvw, "-c", "-o", "my.o", "my-app.zv"], folder, env)
        with open(object_path, "rb") if os.path.exists(object_path) else open(os.devnull, "rb") as handle:
            magic = handle.read(4)
        check(built.returncode == 0 and magic == b"\x7fELF", f"-c writes an object: {built.stdout!r} {built.stderr!r}")

        # Two processes filling one fresh cache at once, three rounds.
        for round_number in range(3):
            shared = os.path.join(work, f"shared-cache-{round_number}")
            shared_env = environment(work, shared)
            processes = [subprocess.Popen([zolvw, name], cwd=folder, env=shared_env, stdin=subprocess.DEVNULL,
                                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                         for name in ("my-app.zv", "my-app.zv", "errors.zv")]
            outputs = [p.communicate(timeout=RUN_TIMEOUT_SECONDS) for p in processes]
            check([o[0] for o in outputs] == [PATHS_OUT, PATHS_OUT, "!disk gone\n"],
                  f"round {round_number}: processes at once: {outputs}")
            filled = library_objects(shared)
            check(set(filled) == {"zolv/io/Path", "zolv/io/IOException", "zolv/Exception"},
                  f"round {round_number}: the units of both programs: {sorted(filled)[:8]}")
            done = run([zolvw, "my-app.zv"], folder, shared_env)
            check(done.stdout == PATHS_OUT and library_objects(shared) == filled,
                  f"round {round_number}: a third run compiles nothing")
    print(f"{len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
