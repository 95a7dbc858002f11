"""Copies of a built zolvw with its library, and clean environments for them,
for the command-line tests that install the tool chain somewhere else."""

import os
import shutil
import subprocess

RUN_TIMEOUT_SECONDS = 300

# The checks that failed so far, each printed as it is made.
failures = []


def install(zolvw, root):
    """root/bin/zolvw beside a copy of its library (root/lib): the library's
    sources are real files here, the native core library is linked."""
    build_lib = os.path.join(os.path.dirname(os.path.dirname(os.path.realpath(zolvw))), "lib")
    os.makedirs(os.path.join(root, "bin"))
    os.makedirs(os.path.join(root, "lib"))
    target_zolvw = os.path.join(root, "bin", "zolvw")
    try:
        os.link(os.path.realpath(zolvw), target_zolvw)
    except OSError:
        shutil.copy2(os.path.realpath(zolvw), target_zolvw)
    for entry in os.listdir(build_lib):
        source = os.path.realpath(os.path.join(build_lib, entry))
        target = os.path.join(root, "lib", entry)
        if entry == "native":
            os.symlink(source, target)
        elif os.path.isdir(source):
            shutil.copytree(source, target)
        else:
            shutil.copy2(source, target)
    return target_zolvw


def environment(home, cache, **extra):
    """The caller's environment without the tool chain's own variables, with
    HOME and the object cache set."""
    env = {k: v for k, v in os.environ.items() if not k.startswith(("ZOLV", "ZLASSPATH"))}
    env.pop("XDG_CACHE_HOME", None)
    env.update(HOME=home, ZOLV_CACHE_HOME=cache, **extra)
    return env


def check(condition, text):
    print(("ok   " if condition else "FAIL ") + text, flush=True)
    if not condition:
        failures.append(text)


def run(argv, folder, env):
    """The command run in the folder, its output captured; a run that outlasts
    RUN_TIMEOUT_SECONDS ends with -1 and "timed out"."""
    try:
        return subprocess.run(argv, cwd=folder, env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=RUN_TIMEOUT_SECONDS)
    except subprocess.TimeoutExpired:
        return subprocess.CompletedProcess(argv, -1, "", "timed out")
