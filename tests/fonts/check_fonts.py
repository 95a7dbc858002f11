#!/usr/bin/env python3
"""Runs tests/scripts/gui/headless/font-families.zv through the real zolvw with the
argument "dump" under the tests' font configuration, and compares what it
prints with outside oracles: the family list with fc-list's (trimmed, each
name once whatever its letter case, sorted without regard to case), each
width with the sum of FreeType's hinted advances of the file fc-match gives
for the face, size, weight and slant the font text names.

  check_fonts.py --zolvw BIN --script font-families.zv
"""
import argparse
import ctypes
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import freetype_oracle  # noqa: E402
from prepared_library import seed_cache_home  # noqa: E402

# Each measured font text and the request it stands for, read off the
# font rules by hand: (face, pixel size, bold, italic).
EXPECTED_REQUESTS = {
    "13px Segoe UI": ("Segoe UI", 13, False, False),
    "bold 14px Arial, sans-serif": ("Arial", 14, True, False),
    "italic 12pt 'Cascadia Code', monospace": ("Cascadia Code", 12, False, True),
    "13px Courier": ("Courier New", 13, False, False),
    "20px Times New Roman": ("Times New Roman", 20, False, False),
    "12.5px Arial": ("Arial", 12.5, False, False),
    "": ("Segoe UI", 13, False, False),
    "13px Optima": ("Optima", 13, False, False),
    "bold": ("Segoe UI", 13, True, False),
    "bold 15.0px Consolas": ("Consolas", 15, True, False),
}


def sized_face(path, index, size):
    if float(size).is_integer():
        return freetype_oracle.Face(path, index, int(size))
    face = freetype_oracle.Face(path, index, 1)
    # A fractional size: 26.6 points at 72 dots per inch.
    lib = freetype_oracle._freetype
    lib.FT_Set_Char_Size.argtypes = [ctypes.POINTER(freetype_oracle.FTFaceRec), ctypes.c_long, ctypes.c_long,
                                     ctypes.c_uint, ctypes.c_uint]
    if lib.FT_Set_Char_Size(face.face, 0, round(size * 64), 72, 72) != 0:
        raise RuntimeError("cannot size the face")
    return face


def expected_families():
    seen = {}
    for name in freetype_oracle.font_families():
        name = name.strip()
        if name and not name.startswith("@") and name.lower() not in seen:
            seen[name.lower()] = name
    return [seen[key] for key in sorted(seen)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zolvw", required=True)
    parser.add_argument("--script", required=True)
    args = parser.parse_args()
    if "FONTCONFIG_FILE" not in os.environ:
        print("FONTCONFIG_FILE must name the tests' font configuration")
        return 1

    tmp = tempfile.mkdtemp(prefix="zolv-fonts-")
    try:
        script = os.path.join(tmp, os.path.basename(args.script))
        shutil.copyfile(args.script, script)
        env = {k: v for k, v in os.environ.items() if not k.startswith("ZOLV")}
        env["HOME"] = tmp
        env["ZOLV_CACHE_HOME"] = os.path.join(tmp, ".cache")
        env.pop("DISPLAY", None)
        zolvw = os.path.abspath(args.zolvw)
        seed_cache_home(zolvw, env["ZOLV_CACHE_HOME"], tmp)
        run = subprocess.run([zolvw, os.path.basename(script), "dump"], cwd=tmp, env=env, capture_output=True,
                             text=True, timeout=600)
        if run.returncode != 0:
            print(f"zolvw exited {run.returncode}: {run.stderr}")
            return 1
        lines = run.stdout.splitlines()
        families = [line for line in lines if not line.startswith("W|")]
        widths = [line.split("|") for line in lines if line.startswith("W|")]

        problems = []
        want = expected_families()
        if families != want:
            problems.append(f"families {families} differ from fc-list's {want}")
        if len(widths) != len(EXPECTED_REQUESTS):
            problems.append(f"{len(widths)} widths printed, {len(EXPECTED_REQUESTS)} expected")
        for _, spec, text, width in widths:
            if spec not in EXPECTED_REQUESTS:
                problems.append(f"unexpected font text {spec!r}")
                continue
            face_name, size, bold, italic = EXPECTED_REQUESTS[spec]
            path, index = freetype_oracle.matched_file(face_name, size, bold, italic)
            face = sized_face(path, index, size)
            expected = face.width(text)
            face.close()
            if float(width) != float(expected):
                problems.append(f"{spec!r} {text!r}: zolvw measured {width}, FreeType gives {expected} ({path})")
        for problem in problems:
            print(problem)
        return 1 if problems else 0
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
