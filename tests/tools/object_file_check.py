#!/usr/bin/env python3
"""zolvw -c -o out/app.o app.zv in a fresh directory and cache: readelf must
read the result as an ELF64 relocatable object for x86-64 with the sections
".zolv.meta" and ".zolv.artifact", and llvm-nm must find the unit's entry
function (its module identifier + "_main") defined in it.

  object_file_check.py --zolvw BIN --nm LLVM_NM
"""
import argparse, os, shutil, subprocess, sys, tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from prepared_library import seed_cache_home  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zolvw", required=True)
    parser.add_argument("--nm", required=True)
    args = parser.parse_args()
    args.zolvw = os.path.abspath(args.zolvw)
    readelf = shutil.which("readelf")
    if readelf is None:
        print("readelf is not installed")
        return 1
    tmp = os.path.realpath(tempfile.mkdtemp(prefix="zolv-object-"))
    problems = []
    try:
        with open(os.path.join(tmp, "app.zv"), "w") as f:
            f.write('print("hello")\n')
        env = dict(os.environ, HOME=tmp, ZOLV_CACHE_HOME=os.path.join(tmp, ".cache"))
        seed_cache_home(args.zolvw, env["ZOLV_CACHE_HOME"], tmp)
        run = subprocess.run([args.zolvw, "-c", "-o", "out/app.o", "app.zv"], cwd=tmp, env=env,
                             capture_output=True, text=True, timeout=120)
        target = os.path.join(tmp, "out", "app.o")
        if run.returncode != 0:
            problems.append(f"zolvw exit {run.returncode}: {run.stderr!r}")
        if not run.stdout.endswith(f"[zolv] object written: {target}\n"):
            problems.append(f"stdout {run.stdout!r}")
        if not os.path.isfile(target):
            problems.append("no object written")
        else:
            elf = subprocess.run([readelf, "-h", "-S", "-W", target], capture_output=True, text=True)
            header = {}
            for line in elf.stdout.splitlines():
                key, _, value = line.strip().partition(":")
                header.setdefault(key, value.strip())
            if elf.returncode != 0:
                problems.append(f"readelf exit {elf.returncode}: {elf.stderr}")
            if header.get("Class") != "ELF64":
                problems.append(f"class {header.get('Class')!r}")
            if not header.get("Type", "").startswith("REL "):
                problems.append(f"type {header.get('Type')!r}")
            if header.get("Machine") != "Advanced Micro Devices X86-64":
                problems.append(f"machine {header.get('Machine')!r}")
            sections = [line.split("]", 1)[1].split()[0] for line in elf.stdout.splitlines()
                        if line.strip().startswith("[") and "]" in line and line.split("]", 1)[1].split()]
            for wanted in (".zolv.meta", ".zolv.artifact"):
                if wanted not in sections:
                    problems.append(f"no section {wanted} in {sections}")
            nm = subprocess.run([args.nm, "--defined-only", target], capture_output=True, text=True)
            entries = [line.split() for line in nm.stdout.splitlines() if len(line.split()) == 3]
            if not any(kind == "T" and name.endswith("_app_main") for _, kind, name in entries):
                problems.append(f"no entry function defined: {nm.stdout}")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
