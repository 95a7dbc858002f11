"""The standard-library cache that the test runners share.

On the first run of a fresh cache home zolvw compiles the whole standard
library before it runs anything. The runners give every case a cache home of
its own, so each case starts from one prepared library cache instead: it is
prepared once per build tree by zolvw itself (first launch into
BUILD/test-library-cache, where BUILD holds zolvw's bin/; a later call only
reads its marker, and prepares again when the library or the compiler
changed), then copied into the case's cache home without its application
branch. Cases that test first launch itself keep a fresh cache.

  seed_cache_home(zolvw, cache_home, case_directory)
                                       copies the prepared cache into a new cache_home
  prepared_cache_home(zolvw)           the prepared cache home (prepared first)
"""
import os
import shutil
import subprocess
import threading

_lock = threading.Lock()
_prepared = {}

PREPARE_SCRIPT = "prepare_library.zv"


def _clean_env(home, cache):
    env = {k: v for k, v in os.environ.items() if not k.startswith(("ZOLV", "ZLASSPATH"))}
    env.pop("XDG_CACHE_HOME", None)
    env["HOME"] = home
    env["ZOLV_CACHE_HOME"] = cache
    return env


def prepared_cache_home(zolvw):
    zolvw = os.path.realpath(zolvw)
    with _lock:
        if zolvw in _prepared:
            return _prepared[zolvw]
        base = os.path.join(os.path.dirname(os.path.dirname(zolvw)), "test-library-cache")
        home = os.path.join(base, "home")
        cache = os.path.join(base, "cache")
        for directory in (base, home):
            os.makedirs(directory, mode=0o700, exist_ok=True)
        script = os.path.join(base, PREPARE_SCRIPT)
        if not os.path.exists(script):
            with open(script, "w", encoding="utf-8") as handle:
                handle.write("# Runs once so that zolvw prepares its standard library here.\n")
        # zolvw's own lock serialises runners that prepare at the same time;
        # each returns once the marker is current.
        proc = subprocess.run([zolvw, script], cwd=base, env=_clean_env(home, cache), stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=600)
        if proc.returncode != 0:
            raise RuntimeError(f"preparing the standard library in {cache} failed with exit {proc.returncode}:\n"
                               f"{proc.stdout}{proc.stderr}")
        _prepared[zolvw] = cache
        return cache


def _skip_application_branch(cache):
    def ignore(directory, names):
        # <cache home>/<version>/app holds the preparing script's object only.
        if os.path.dirname(os.path.abspath(directory)) == cache:
            return [n for n in names if n == "app"]
        return [n for n in names if ".tmp." in n]
    return ignore


def seed_cache_home(zolvw, cache_home, case_directory):
    """Copies the prepared library cache into cache_home, which must not exist
    yet and must lie inside case_directory; answers whether it did. A cache
    home anywhere else (a case may point it at a shared or hostile place) is
    left alone, and that case prepares its own library."""
    target = os.path.abspath(cache_home)
    inside = os.path.realpath(case_directory)
    if os.path.commonpath([target, inside]) != inside or os.path.lexists(target):
        return False
    cache = os.path.abspath(prepared_cache_home(zolvw))
    os.makedirs(os.path.dirname(target), exist_ok=True)
    shutil.copytree(cache, target, symlinks=True, ignore=_skip_application_branch(cache))
    return True
