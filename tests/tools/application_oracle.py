#!/usr/bin/env python3
"""Checks the running program's view of itself against Python.

Runs zolvw under `env -i` with chosen variables and compares what a script
prints of `Application.environmentVariables`, `Application.arguments` and
`Application.properties` with the environment and arguments given; checks
that `Application.timeNs()` is a multiple of 100 between two readings taken
around the run, and that `Application.exit` codes reach the parent as their
low 8 bits (of the low 32 bits of the argument).

Usage: application_oracle.py --zolvw PATH
"""
import argparse, os, subprocess, sys, tempfile, time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from prepared_library import seed_cache_home  # noqa: E402

SCRIPT = """\
env = Application.environmentVariables
for key in env.keys():
    print("env " + key + "=" + env[key])
for a in Application.arguments:
    print("arg [" + a + "]")
props = Application.properties
for key in props.keys():
    print("prop " + key + "=" + props[key])
print("ns " + str(Application.timeNs()))
print("same " + str(Application.properties == props))
"""

faults = []


def check(label, got, expected):
    if got != expected:
        faults.append(f"{label}: got {got!r}, expected {expected!r}")


def run(zolvw, script, environment, arguments=()):
    result = subprocess.run(["env", "-i"] + [f"{k}={v}" for k, v in environment.items()] + [zolvw, script] +
                            list(arguments), capture_output=True, text=True, timeout=120)
    lines = [line for line in result.stdout.splitlines() if not line.startswith("[zolv] ")]
    return result.returncode, lines, result.stderr


def installation_home(zolvw):
    """Where zolvw without ZOLV_HOME finds its home, wherever the clone lies:
    the folder above its bin/ (a build tree with lib/), or, for a build tree
    named "build" inside a checkout whose lib/ holds the standard library,
    that checkout."""
    tree = os.path.dirname(os.path.dirname(zolvw))
    checkout = os.path.dirname(tree)
    if os.path.basename(os.path.dirname(zolvw)) == "bin" and os.path.basename(tree) == "build" and \
            os.path.isfile(os.path.join(checkout, "lib", "zolv", "Application.zv")):
        return checkout
    return tree


def parse(lines, prefix):
    values = {}
    for line in lines:
        if line.startswith(prefix + " "):
            key, _, value = line[len(prefix) + 1:].partition("=")
            values[key] = value
    return values


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zolvw", required=True)
    zolvw = os.path.abspath(parser.parse_args().zolvw)
    with tempfile.TemporaryDirectory() as tmp:
        script = os.path.join(tmp, "values.zv")
        with open(script, "w", encoding="utf-8") as handle:
            handle.write(SCRIPT)
        cache = os.path.join(tmp, "cache")
        seed_cache_home(zolvw, cache, tmp)
        home = os.path.join(tmp, "home")
        os.mkdir(home)
        # Variables of several kinds: a lower- and an upper-case twin, spaces,
        # UTF-8, an "=" inside the value, an empty value.
        base = {"ZOLV_CACHE_HOME": cache, "http_proxy": "low", "HTTP_PROXY": "HIGH", "SPACED": "a b  c",
                "UTF": "ü€𝄞", "EQ": "x=y=z", "EMPTY": ""}
        cases = [
            ("home and temporary folder set", {**base, "HOME": home, "TMPDIR": tmp, "ZOLV_HOME": "/opt/zolv"},
             {"user.home": home, "os.tempfolder": tmp, "zolv.home": "/opt/zolv"}),
            ("none of them set", dict(base), {"os.tempfolder": None}),
            ("empty HOME falls to the password database, TEMP after an empty TMPDIR",
             {**base, "HOME": "", "TMPDIR": "", "TEMP": "/var/tmp"}, {"os.tempfolder": "/var/tmp"}),
        ]
        arguments = ["two words", "ünï", "", "-x"]
        for label, environment, expected_properties in cases:
            before = time.time_ns()
            code, lines, err = run(zolvw, script, environment, arguments)
            after = time.time_ns()
            check(f"{label}: exit code ({err.strip()})", code, 0)
            check(f"{label}: environment", parse(lines, "env"), environment)
            check(f"{label}: arguments", [l[4:] for l in lines if l.startswith("arg ")],
                  [f"[{a}]" for a in arguments])
            properties = parse(lines, "prop")
            for key, value in expected_properties.items():
                check(f"{label}: property {key}", properties.get(key), value)
            check(f"{label}: os.name", properties.get("os.name"), "Linux")
            check(f"{label}: zolv.mainSource", properties.get("zolv.mainSource"), script)
            check(f"{label}: zolv.sourceDirectory", properties.get("zolv.sourceDirectory"), tmp)
            check(f"{label}: logical processors are digits", properties.get("os.logicalProcessors", "").isdigit(),
                  True)
            if "HOME" not in environment or environment["HOME"] == "":
                import pwd
                check(f"{label}: user.home", properties.get("user.home"), pwd.getpwuid(os.getuid()).pw_dir)
            if "ZOLV_HOME" not in environment:
                check(f"{label}: zolv.home", properties.get("zolv.home"), installation_home(zolvw))
            stamps = [int(l[3:]) for l in lines if l.startswith("ns ")]
            check(f"{label}: one timeNs line", len(stamps), 1)
            if stamps:
                check(f"{label}: timeNs a multiple of 100", stamps[0] % 100, 0)
                check(f"{label}: timeNs between the readings", before - 100 <= stamps[0] <= after, True)
            check(f"{label}: the same properties object", "same true" in lines, True)
        # Exit codes as the shell sees them.
        for argument, status in [("0", 0), ("3", 3), ("255", 255), ("4294967297", 1), ("256", 0), ("-1", 255)]:
            exiting = os.path.join(tmp, "exiting.zv")
            with open(exiting, "w", encoding="utf-8") as handle:
                handle.write(f'print("before")\nApplication.exit({argument})\nprint("after")\n')
            code, lines, err = run(zolvw, exiting, {"ZOLV_CACHE_HOME": cache})
            check(f"exit({argument}): status", code, status)
            check(f"exit({argument}): output flushed, nothing after", lines, ["before"])
    for fault in faults:
        print(fault)
    print(f"{'FAIL' if faults else 'ok'}: application oracle, {len(faults)} fault(s)")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
