#!/usr/bin/env python3
"""Checks that the prepared standard-library cache the test runners share
follows the compiler build, not only the library's content.

Lays out a build tree of its own (bin/zolvw, a copy of the given one, and
lib/ linking the given tree's library folders), has the cache prepared for
it, then links zolvw anew (a fresh copy: same ABI number and library, a new
executable) and asks again: the answer must be another cache whose library
objects were written after the relink, and the earlier cache must be gone.

Usage: prepared_library_check.py --zolvw PATH
"""
import argparse, glob, os, shutil, subprocess, sys, tempfile, time

HERE = os.path.dirname(os.path.abspath(__file__))


def prepared_in_fresh_process(zolvw):
    """prepared_cache_home in a process of its own, as a later test run asks."""
    code = ("import sys; sys.path.insert(0, %r); import prepared_library; "
            "print(prepared_library.prepared_cache_home(%r))" % (os.path.join(HERE, ".."), zolvw))
    result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=600)
    if result.returncode != 0:
        raise RuntimeError(result.stdout + result.stderr)
    return result.stdout.strip()


def library_objects(cache):
    return glob.glob(os.path.join(cache, "*", "lib", "*", "zolv", "*.o"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zolvw", required=True)
    original = os.path.realpath(parser.parse_args().zolvw)
    faults = []
    prepared = []
    with tempfile.TemporaryDirectory() as tmp:
        tree = os.path.join(tmp, "tree")
        os.makedirs(os.path.join(tree, "bin"))
        os.makedirs(os.path.join(tree, "lib"))
        source_lib = os.path.join(os.path.dirname(os.path.dirname(original)), "lib")
        for entry in os.listdir(source_lib):
            os.symlink(os.path.realpath(os.path.join(source_lib, entry)), os.path.join(tree, "lib", entry))
        zolvw = os.path.join(tree, "bin", "zolvw")
        shutil.copy2(original, zolvw)
        try:
            first = prepared_in_fresh_process(zolvw)
            prepared.append(first)
            if not library_objects(first):
                faults.append(f"no library objects prepared in {first}")
            if prepared_in_fresh_process(zolvw) != first:
                faults.append("the same compiler build asked twice got two caches")
            # The compiler linked anew: a new executable at the same place.
            time.sleep(0.05)
            relinked = zolvw + ".new"
            shutil.copyfile(original, relinked)
            os.chmod(relinked, 0o755)
            os.replace(relinked, zolvw)
            relinked_at = os.stat(zolvw).st_mtime
            second = prepared_in_fresh_process(zolvw)
            prepared.append(second)
            if second == first:
                faults.append("a relinked compiler got the cache its predecessor prepared")
            objects = library_objects(second)
            if not objects:
                faults.append(f"no library objects prepared in {second}")
            stale = [o for o in objects if os.stat(o).st_mtime < relinked_at]
            if stale:
                faults.append(f"{len(stale)} library object(s) older than the relinked compiler, e.g. {stale[0]}")
            if second != first and os.path.exists(os.path.dirname(first)):
                faults.append(f"the earlier compiler build's cache {os.path.dirname(first)} was left behind")
        finally:
            for cache in prepared:
                shutil.rmtree(os.path.dirname(cache), ignore_errors=True)
    for fault in faults:
        print(fault)
    print(f"{'FAIL' if faults else 'ok'}: prepared library cache, {len(faults)} fault(s)")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
