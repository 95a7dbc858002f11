#!/usr/bin/env python3
"""Runs tests/scripts/gui/headless/painter-export.zv through the real zolvw
with no display and compares the BMP it exports, byte for byte, with the
same drawing made by the model of the drawing layer (raster_model.py) and,
for the text, by FreeType's glyphs of the files fc-match gives.

The drawing below is the script's, worked out by hand in device pixels: the
transform applied to the geometry, the clip of the clipped commands, the
font sizes scaled.

  check_export.py --zolvw BIN --script painter-export.zv
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "fonts"))
sys.path.insert(0, os.path.dirname(HERE))
import freetype_oracle  # noqa: E402
import raster_model as model  # noqa: E402
from prepared_library import seed_cache_home  # noqa: E402


def draw_text(canvas, text, x, baseline, face, size, bold, color):
    path, index = freetype_oracle.matched_file(face, size, bold, False)
    font = freetype_oracle.Face(path, index, size)
    for left, top, rows in font.glyphs(text, x, baseline):
        canvas.blend_mask(left, top, len(rows[0]), len(rows), b"".join(rows), color)
    font.close()


def expected_image():
    none = model.Color()
    paint = model.parse_paint
    canvas = model.Canvas(200, 150)
    canvas.fill_round_rect(paint("#f4f1ec"), none, 0, 0, 200, 150, 0)
    canvas.fill_round_rect(paint("rgba(200, 30, 30, 1)"), none, 6, 6, 40, 22, 0)
    canvas.fill_round_rect(paint("rgba(30, 120, 200, 0.5)"), none, 30, 16, 56, 34, 9)
    # Clipped to (8, 60, 84, 70), translated by (20, 50).
    canvas.clip_rect(8, 60, 92, 130)
    canvas.fill_oval(paint("rgba(40, 160, 60, 1)"), none, 20, 72, 70, 44)
    canvas.line(paint("#202020"), none, 10, 50, 80, 90, 2)
    canvas.reset_clip()
    gradient = "LinearGradient(104, 0, 194, 0)[0: rgba(255, 0, 0, 1), 1: rgba(0, 0, 255, 0.8)]"
    canvas.fill_round_rect(paint(gradient), none, 104, 8, 90, 40, 0)
    canvas.stroke_round_rect(paint("rgba(0, 0, 0, 1)"), none, 104, 58, 90, 36, 8, 3)
    canvas.stroke_oval(paint("rgba(0, 0, 0, 1)"), none, 112, 100, 40, 24, 1)
    canvas.polygon(paint("rgba(120, 40, 160, 0.75)"), none, [160, 100, 194, 140, 150, 140])
    ink = model.make_color(20, 20, 20, 1.0)
    draw_text(canvas, "Zolv export", 8, 146, "Arial", 14, True, ink)
    # "9px Consolas" at (48, 8) under the scale (2, 2).
    draw_text(canvas, "x2", 96, 16, "Consolas", 18, False, ink)
    canvas.fill_round_rect(paint("rgba(0, 110, 90, 1)"), none, 140, 124, 44, 18, 9)
    draw_text(canvas, "new", 148, 137, "Segoe UI", 11, True, model.make_color(255, 255, 255, 1.0))
    return canvas.bmp()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zolvw", required=True)
    parser.add_argument("--script", required=True)
    args = parser.parse_args()
    if "FONTCONFIG_FILE" not in os.environ:
        print("FONTCONFIG_FILE must name the tests' font configuration")
        return 1
    tmp = tempfile.mkdtemp(prefix="zolv-export-")
    try:
        shutil.copyfile(args.script, os.path.join(tmp, os.path.basename(args.script)))
        env = {k: v for k, v in os.environ.items() if not k.startswith("ZOLV")}
        env["HOME"] = tmp
        env["ZOLV_CACHE_HOME"] = os.path.join(tmp, ".cache")
        env.pop("DISPLAY", None)
        zolvw = os.path.abspath(args.zolvw)
        seed_cache_home(zolvw, env["ZOLV_CACHE_HOME"], tmp)
        run = subprocess.run([zolvw, os.path.basename(args.script)], cwd=tmp, env=env, capture_output=True,
                             text=True, timeout=600)
        if run.returncode != 0 or run.stdout != "ok\n":
            print(f"zolvw exited {run.returncode}, printed {run.stdout!r}: {run.stderr}")
            return 1
        with open(os.path.join(tmp, "my-drawing.bmp"), "rb") as handle:
            got = handle.read()
        want = expected_image()
        if got == want:
            return 0
        if len(got) != len(want) or got[:54] != want[:54]:
            print(f"the file is {len(got)} bytes with header {got[:54].hex()}, the model's {len(want)} bytes "
                  f"with {want[:54].hex()}")
            return 1
        differing = [i for i in range(54, len(got), 4) if got[i:i + 4] != want[i:i + 4]]
        for i in differing[:12]:
            pixel = (i - 54) // 4
            print(f"pixel ({pixel % 200}, {pixel // 200}): zolvw {got[i:i + 4].hex()}, model {want[i:i + 4].hex()}")
        print(f"{len(differing)} pixels differ")
        return 1
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
