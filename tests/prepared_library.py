"""The standard-library cache that the test runners share.

On the first run of a fresh cache home zolvw compiles each standard-library
unit when a program first needs it. The runners give every case a cache home
of its own, so each case starts from one prepared library cache instead, the
whole library compiled: it is prepared once per build tree by zolvw itself
(first launch with ZOLV_PREPARE_WHOLE_LIBRARY=1 into a
private folder of the temporary directory named after the user, the build
tree, which holds zolvw's bin/, and the compiler build (its ABI number and
the executable's identity); a later call only reads its marker, and prepares
again when the library changed; a relinked zolvw gets a new folder), then copied into the case's cache home without its application
branch, the generic instances generated while preparing and the objects that
use them (those are compiled in the case's own cache when it needs them). Cases that test first launch itself keep a fresh cache.

  seed_cache_home(zolvw, cache_home, case_directory)
                                       copies the prepared cache into a new cache_home
  prepared_cache_home(zolvw)           the prepared cache home (prepared first)
"""
import hashlib
import os
import re
import shutil
import stat
import subprocess
import tempfile
import threading

_lock = threading.Lock()
_prepared = {}
_left_out = {}

PREPARE_SCRIPT = "prepare_library.zv"


def _clean_env(home, cache):
    env = {k: v for k, v in os.environ.items() if not k.startswith(("ZOLV", "ZLASSPATH"))}
    env.pop("XDG_CACHE_HOME", None)
    env["HOME"] = home
    env["ZOLV_CACHE_HOME"] = cache
    return env


def _abi_number():
    """The compiler ABI number of this source tree, as its header states it."""
    header = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "compiler", "jit", "CompilerCacheAbi.h")
    with open(header, encoding="utf-8") as handle:
        found = re.search(r"compilerAbiNumber\s*=\s*(\d+)", handle.read())
    if not found:
        raise RuntimeError(f"no compilerAbiNumber in {header}")
    return found.group(1)


def compiler_build_key(zolvw):
    """What tells one build of the compiler from another: the ABI number and
    the executable's identity (device, inode, size, write time), which every
    link of zolvw changes. zolvw's own marker notices only a change of the
    library or of the ABI number, not a compiler changed without one."""
    status = os.stat(zolvw)
    identity = "%s:%d:%d:%d:%d" % (_abi_number(), status.st_dev, status.st_ino, status.st_size, status.st_mtime_ns)
    return hashlib.sha256(identity.encode()).hexdigest()[:16]


def _private_directory(zolvw):
    """The prepared cache's folder: in the temporary directory, one per user,
    build tree and compiler build, so that it lies on no class path (the build
    tree is the installation root of its zolvw, and zolvw reads sources below
    it) and no case runs against library objects of an earlier compiler. The
    folders of the tree's earlier compiler builds are removed. A folder of that
    name that is a link, another user's or open to others is refused."""
    build = os.path.dirname(os.path.dirname(zolvw))
    prefix = "zolv-prepared-library-%d-%s-" % (os.getuid(), hashlib.sha256(build.encode()).hexdigest()[:16])
    name = prefix + compiler_build_key(zolvw)
    temporary = tempfile.gettempdir()
    base = os.path.join(temporary, name)
    try:
        os.mkdir(base, 0o700)
    except FileExistsError:
        pass
    status = os.lstat(base)
    if not stat.S_ISDIR(status.st_mode) or status.st_uid != os.getuid() or stat.S_IMODE(status.st_mode) != 0o700:
        raise RuntimeError(f"refusing the prepared library folder {base}: not a private directory of this user")
    for other in os.listdir(temporary):
        stale = os.path.join(temporary, other)
        if other.startswith(prefix) and other != name and not os.path.islink(stale) and os.path.isdir(stale) \
                and os.lstat(stale).st_uid == os.getuid():
            shutil.rmtree(stale, ignore_errors=True)
    return base


def prepared_cache_home(zolvw):
    zolvw = os.path.realpath(zolvw)
    with _lock:
        # A zolvw relinked while this runner goes on has a folder of its own,
        # and the runner that prepares it removes the earlier one: this runner
        # then prepares again rather than copy from a folder that is gone.
        known = _prepared.get(zolvw)
        if known is not None and known[0] == compiler_build_key(zolvw) and os.path.isdir(known[1]):
            return known[1]
        base = _private_directory(zolvw)
        home = os.path.join(base, "home")
        cache = os.path.join(base, "cache")
        os.makedirs(home, mode=0o700, exist_ok=True)
        script = os.path.join(base, PREPARE_SCRIPT)
        if not os.path.exists(script):
            with open(script, "w", encoding="utf-8") as handle:
                handle.write("# Runs once so that zolvw prepares its standard library here.\n")
        # zolvw's own lock serialises runners that prepare at the same time;
        # each returns once the marker is current.
        # The whole library, not only what the script needs.
        env = dict(_clean_env(home, cache), ZOLV_PREPARE_WHOLE_LIBRARY="1")
        proc = subprocess.run([zolvw, script], cwd=base, env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=600)
        if proc.returncode != 0:
            raise RuntimeError(f"preparing the standard library in {cache} failed with exit {proc.returncode}:\n"
                               f"{proc.stdout}{proc.stderr}")
        _left_out[os.path.abspath(cache)] = _unrelocatable(os.path.abspath(cache))
        _prepared[zolvw] = (compiler_build_key(zolvw), cache)
        return cache


def _unrelocatable(cache):
    """Names of the files that a copy elsewhere must leave out: generated
    generic instances (their names carry "__T_" or "__GM_") and the objects
    that use one. Their compiled references lead back to the instance in the
    cache they were compiled in, so each case compiles them in its own."""
    left_out = set()
    for directory, _, files in os.walk(cache):
        for name in files:
            path = os.path.join(directory, name)
            if "__T_" in name or "__GM_" in name:
                left_out.add(path)
            elif name.endswith(".o"):
                with open(path, "rb") as handle:
                    content = handle.read()
                if b"__T_" in content or b"__GM_" in content:
                    left_out.add(path)
    return left_out


def _copy_filter(cache, left_out):
    def ignore(directory, names):
        directory = os.path.abspath(directory)
        # <cache home>/<version>/app holds the preparing script's object only.
        if os.path.dirname(directory) == cache:
            return [n for n in names if n == "app"]
        return [n for n in names if ".tmp." in n or os.path.join(directory, n) in left_out]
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
    shutil.copytree(cache, target, symlinks=True, ignore=_copy_filter(cache, _left_out[cache]))
    return True
