#!/usr/bin/env python3
"""Golden check of zolv-context-dump over one fixture directory.

A fixture holds:
  src/        a class-path root (the sources)
  home/       optional: ZOLV_HOME (home/lib/zolv is the standard library);
              without it a home with only lib/zolv/Application.zv is made
  args        the tool's arguments after "-zp src", one per line; files are
              given relative to the fixture ("src/p/Foo.zv")
  expected    the golden dump (or, with a file "fails", the golden stderr)
  meta/       optional: for a source at fixture path P, meta/P.meta is the
              metadata its cached object carries, one record a line:
              TAG followed by a JSON array of the record's fields, written
              plainly; this script encodes them in the object format
  expected.meta  optional: the golden of the object road when it differs

The tool runs twice. First by reading the sources (no objects). Then every
source with a meta file gets a real ELF object (llvm-mc-22, llvm-objcopy-22,
checked with readelf) where the Runtime looks for it, and the source is
changed in a way only reading would notice (a class appended, its time set
before the object's), so that the second run's golden can only come from the
objects.

--update rewrites the goldens from the tool's output and always fails.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import object_seal  # noqa: E402

# Field kinds of every record, as the object format defines them.
H, D, P, G, S = "hex", "dec", "params", "generics", "strings"
RECORD_KINDS = {
    "MOD": [H], "PKG": [H], "IMP": [H],
    "VAR": [H, H, D, H, H],
    "FUN": [H, H, D, P],
    "GFN": [H, D, D, D, P],
    "CLS": [H, H, D, G, H],
    "ANN": [H, S],
    "IFC": [H, H],
    "CGI": [H, H, S, S],
    "EIT": [H, H],
    "FLD": [H, H, H, D, H, H],
    "PRP": [H, H, H, D],
    "EID": [H, H, H],
    "CTR": [H, D, D, P],
    "MTH": [H, H, H, D, D, P],
    "GMT": [H, H, D, H, D, D, P, G],
}


def hexed(text):
    return text.encode("utf-8").hex()


def token_list(tokens):
    # kind, text, call, prefix, argument count, column, line
    return ";".join(",".join([hexed(t[0]), hexed(t[1]), t[2], t[3], str(t[4]), str(t[5]), str(t[6])])
                    for t in tokens)


def parameter_list(parameters):
    # {"name", "type", "variadic", "default" (tokens), "flags", "named", "mode"}
    entries = []
    for p in parameters:
        entries.append(":".join([
            hexed(p.get("name", "")), hexed(p.get("type", "")), "1" if p.get("variadic") else "0",
            hexed(token_list(p["default"])) if p.get("default") else "",
            str(p.get("flags", 0)), "1" if p.get("named") else "0", str(p.get("mode", 0))]))
    return "|".join(entries)


def generic_list(generics):
    # [name, constraint, default, variadic]
    return "|".join(":".join([hexed(g[0]), hexed(g[1]), hexed(g[2]), "1" if g[3] else "0"]) for g in generics)


def encode_field(kind, value):
    if kind == H:
        return hexed(value)
    if kind == D:
        return str(value)
    if kind == P:
        return hexed(parameter_list(value))
    if kind == G:
        return hexed(generic_list(value))
    return hexed("|".join(hexed(item) for item in value))


def encode_metadata(readable):
    lines = ["ZOLV_META_V2"]
    for number, line in enumerate(readable.splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        tag, _, rest = line.partition(" ")
        fields = json.loads(rest) if rest.strip() else []
        kinds = RECORD_KINDS[tag]
        if len(fields) > len(kinds):
            raise SystemExit(f"meta line {number}: {tag} takes at most {len(kinds)} fields")
        lines.append("\t".join([tag] + [encode_field(kinds[i], f) for i, f in enumerate(fields)]))
    return "\n".join(lines) + "\n"


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


def make_object(object_path, metadata, scratch, cache):
    os.makedirs(os.path.dirname(object_path), exist_ok=True)
    empty = os.path.join(scratch, "empty.o")
    section = os.path.join(scratch, "section.txt")
    with open(section, "w", encoding="utf-8", newline="") as out:
        out.write(metadata)
    made = run(["llvm-mc-22", "-filetype=obj", "-triple", "x86_64-pc-linux-gnu", "-o", empty], input="")
    if made.returncode != 0:
        raise SystemExit("llvm-mc-22 failed: " + made.stderr)
    copied = run(["llvm-objcopy-22", "--add-section", ".zolv.meta=" + section,
                  "--set-section-flags", ".zolv.meta=alloc,readonly", empty, object_path])
    if copied.returncode != 0:
        raise SystemExit("llvm-objcopy-22 failed: " + copied.stderr)
    # Sealed as zolvw seals what it caches: its identity is its path below
    # the version folder of the cache.
    below = os.path.relpath(os.path.realpath(object_path), os.path.realpath(cache)).split(os.sep, 1)[1]
    with open(object_path, "rb") as f:
        sealed = object_seal.seal(f.read(), below)
    with open(object_path, "wb") as f:
        f.write(sealed)
    shown = run(["readelf", "-p", ".zolv.meta", object_path])
    if "ZOLV_META_V2" not in shown.stdout:
        raise SystemExit("readelf does not show the metadata of " + object_path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--update", action="store_true")
    parser.add_argument("fixture")
    options = parser.parse_args()
    options.tool = os.path.abspath(options.tool)
    fixture = os.path.abspath(options.fixture)

    scratch = tempfile.mkdtemp(prefix="zolv-context-dump-")
    try:
        work = os.path.join(scratch, "work")
        shutil.copytree(fixture, work, ignore=shutil.ignore_patterns("meta", "expected*", "args", "fails"))
        home = os.path.join(work, "home")
        if not os.path.isdir(home):
            os.makedirs(os.path.join(home, "lib", "zolv"))
            with open(os.path.join(home, "lib", "zolv", "Application.zv"), "w") as out:
                out.write("package zolv\npublic class Application:\n    pass\n")
        cache = os.path.join(scratch, "cache")
        os.makedirs(cache, mode=0o700)
        cwd = os.path.join(scratch, "cwd")
        os.makedirs(cwd)
        env = dict(os.environ, ZOLV_HOME=home, ZOLV_CACHE_HOME=cache)
        env.pop("ZLASSPATH", None)
        env.pop("ZOLVPATH", None)
        with open(os.path.join(fixture, "args"), encoding="utf-8") as f:
            arguments = [os.path.join(work, a) if a.endswith(".zv") else a for a in f.read().split()]
        base = [options.tool, "-zp", os.path.join(work, "src")]
        fails = os.path.exists(os.path.join(fixture, "fails"))

        def dump():
            result = run(base + arguments, cwd=cwd, env=env)
            if result.returncode != (1 if fails else 0):
                print(f"exit code {result.returncode}\nstdout:\n{result.stdout}\nstderr:\n{result.stderr}")
                return None
            return (result.stderr if fails else result.stdout).replace(work + "/", "")

        failures = 0

        def compare(name, text):
            nonlocal failures
            path = os.path.join(fixture, name)
            if options.update:
                with open(path, "w", encoding="utf-8") as out:
                    out.write(text)
                return
            with open(path, encoding="utf-8") as f:
                expected = f.read()
            if text != expected:
                import difflib
                sys.stdout.writelines(difflib.unified_diff(expected.splitlines(True), text.splitlines(True),
                                                           name, "tool output"))
                failures += 1

        read = dump()
        if read is None:
            return 1
        compare("expected", read)

        meta_root = os.path.join(fixture, "meta")
        metas = []
        for directory, _, files in os.walk(meta_root):
            for name in files:
                if name.endswith(".meta"):
                    metas.append(os.path.relpath(os.path.join(directory, name), meta_root)[:-len(".meta")])
        if metas:
            for relative in sorted(metas):
                source = os.path.join(work, relative)
                with open(os.path.join(meta_root, relative + ".meta"), encoding="utf-8") as f:
                    metadata = encode_metadata(f.read())
                object_path = run([options.tool, "-zp", os.path.join(work, "src"), "--object-path", source],
                                  cwd=cwd, env=env).stdout.strip()
                if not object_path:
                    raise SystemExit("no object path for " + relative)
                make_object(object_path, metadata, scratch, cache)
                # Only reading would see this class.
                with open(source, "a", encoding="utf-8") as out:
                    out.write("\nclass SeenOnlyByReading:\n    marker as Int\n")
                stamp = os.stat(object_path).st_mtime_ns
                os.utime(source, ns=(stamp - 10**9, stamp - 10**9))
            from_objects = dump()
            if from_objects is None:
                return 1
            has_own = os.path.exists(os.path.join(fixture, "expected.meta"))
            compare("expected.meta" if has_own or options.update and from_objects != read else "expected",
                    from_objects)
        if options.update:
            print("goldens rewritten; check them and run again without --update")
            return 1
        return 1 if failures else 0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
