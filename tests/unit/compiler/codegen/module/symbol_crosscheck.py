#!/usr/bin/env python3
"""Symbol cross-check of compiled classes.

  symbol_crosscheck.py --zolvw BIN --nm LLVM_NM --program DIR/main.zv

Runs the program with a fresh cache of its own (its first launch compiles
the whole standard library into it), then reads every object of the cache
with llvm-nm: each member symbol an object refers to (methods, constructors, accessors, dynamic invocation and
property thunks) must be defined by one of them or be a native of the
runtime's host symbol table (compiler/base/HostSymbols.def; the cache holds
the whole prepared library, whose objects call natives such as String.size), and every method and
constructor defined must have its dynamic invocation thunk beside it in the
same object."""
import argparse
import os
import pathlib
import re
import subprocess
import sys
import tempfile

HOST_SYMBOLS = pathlib.Path(__file__).resolve().parents[5] / "compiler" / "base" / "HostSymbols.def"


def host_symbols():
    names = set()
    for line in HOST_SYMBOLS.read_text(encoding="utf-8").splitlines():
        found = re.match(r"\s*ZOLV_HOST_SYMBOL\(\s*([A-Za-z0-9_$.]+)\s*,", line)
        if found:
            names.add(found.group(1))
    return names


MEMBER = re.compile(r"^__zolv_(m|ctor|propget|propset|dyninvoke|dynpropget|dynpropset)_")


def symbols(nm, obj):
    out = subprocess.run([nm, obj], capture_output=True, text=True, check=True).stdout
    defined, undefined = set(), set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1] in "TtWw":
            defined.add(parts[2])
        elif len(parts) == 2 and parts[0] == "U":
            undefined.add(parts[1])
    return defined, undefined


def thunk_prefix(symbol):
    """The start of the dynamic invocation thunk's name of a method or
    constructor symbol (its signature part follows); None for others."""
    if symbol.startswith("__zolv_m_"):
        return "__zolv_dyninvoke_" + symbol[len("__zolv_m_"):] + "__sig"
    if symbol.startswith("__zolv_ctor_"):
        owner, _, dup = symbol[len("__zolv_ctor_"):].partition("__dup")
        simple = re.split(r"[_$]", owner)[-1]
        return "__zolv_dyninvoke_" + owner + "_" + simple + ("__dup" + dup if dup else "") + "__sig"
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zolvw", required=True)
    parser.add_argument("--nm", required=True)
    parser.add_argument("--program", required=True)
    args = parser.parse_args()
    program = pathlib.Path(args.program).resolve()
    zolvw = os.path.abspath(args.zolvw)
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, HOME=home, ZOLV_CACHE_HOME=os.path.join(home, "cache"))
        run = subprocess.run([zolvw, program.name], cwd=program.parent, env=env, capture_output=True, text=True)
        if run.returncode != 0:
            print(f"the program failed: {run.stderr}")
            return 1
        objects = sorted(pathlib.Path(home, "cache").rglob("*.o"))
        own = [o for o in objects if f"{os.sep}app{os.sep}" in str(o)]
        if not own:
            print("the run left no object of the program")
            return 1
        defined, wanted = set(), {}
        thunks_missing = []
        for obj in objects:
            d, u = symbols(args.nm, str(obj))
            defined |= d
            for name in u:
                if MEMBER.match(name):
                    wanted.setdefault(name, str(obj))
            if obj in own:
                for symbol in d:
                    thunk = thunk_prefix(symbol)
                    if thunk and not any(s.startswith(thunk) for s in d):
                        thunks_missing.append(f"{obj.name}: {symbol} has no {thunk}...")
        defined |= host_symbols()
        missing = [f"{where}: {name}" for name, where in sorted(wanted.items()) if name not in defined]
        for line in missing + thunks_missing:
            print(line)
        print(f"{len(own)} program object(s), {len(objects)} in all, {len(wanted)} member reference(s)")
        return 1 if missing or thunks_missing else 0


if __name__ == "__main__":
    sys.exit(main())
