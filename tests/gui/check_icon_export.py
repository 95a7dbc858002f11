#!/usr/bin/env python3
"""Runs tests/scripts/gui/headless/toolbar-icons.zv through the real zolvw
with no display (beside the files of its toolbar-icons.files/ folder) and
checks what it exports:

- toolbar.png passes `pngcheck -vt`, and its pixels, decoded by PIL, are
  those of the drawing model (raster_model.py) drawing the same toolbar:
  the photo's pixels as PIL decodes photo.png, at its own size and scaled,
  and the icons' shapes in device pixels, worked out by hand below from the
  SVG files (view box 16 x 16 in boxes of 32 x 32: scale 2);
- toolbar.pdf passes `qpdf --check`, and its image holds the same pixels
  as red, green and blue.

  check_icon_export.py --zolvw BIN --script toolbar-icons.zv
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.dirname(HERE))
import raster_model as model  # noqa: E402
from prepared_library import seed_cache_home  # noqa: E402

# The interpreter that has Debian's PIL.
PIL_PYTHON = "/usr/bin/python3"
PIL_DECODE = """
import sys
from PIL import Image
image = Image.open(sys.argv[1])
image.load()
sys.stdout.buffer.write(f"{image.size[0]} {image.size[1]}\\n".encode())
sys.stdout.buffer.write(image.convert("RGBA").tobytes())
"""

WIDTH, HEIGHT = 120, 48
EXPECTED_OUTPUT = "photo 8 x 6\nhovered true, colour '#202830'\n"


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def pil_rgba(path):
    run = subprocess.run([PIL_PYTHON, "-c", PIL_DECODE, path], capture_output=True)
    check(run.returncode == 0, f"PIL cannot read {path}: {run.stderr.decode(errors='replace')}")
    line, _, pixels = run.stdout.partition(b"\n")
    width, height = (int(value) for value in line.split())
    return width, height, pixels


def expected_rgba(photo):
    width, height, pixels = photo
    image = f"{width} {height} | {pixels.hex()}"
    script = f"""
size | {WIDTH} {HEIGHT}
clear | #FFFFFF
image | 4 8 0 0 0 0 0 0 | {image}
image | 4 20 16 12 0 0 0 0 | {image}
# save.svg at (24, 8) in #202830: the outline (stroke 1.5 -> 3 pixels), the
# shutter, the blue disc.
strokeRoundRect | 28 12 24 24 3 3 | #202830
fillRoundRect | 34 12 12 8 0 | #202830
fillOval | 36 25 8 8 | #3366cc
# close.svg at (56, 8): the document's colour #5a6270, the disc at opacity
# 0.25, the cross as two open subpaths 3 pixels wide.
fillOval | 58 10 28 28 | rgba(90, 98, 112, 0.25)
polyline | 0 3 66 18 78 30 | #5a6270
polyline | 0 3 78 18 66 30 | #5a6270
# close.svg hovered at (88, 8): the hover colour of its style sheet.
fillOval | 90 10 28 28 | rgba(208, 48, 48, 0.25)
polyline | 0 3 98 18 110 30 | #d03030
polyline | 0 3 110 18 98 30 | #d03030
"""
    canvas = model.run_script(script)
    out = bytearray()
    for i in range(0, len(canvas.pixels), 4):
        b, g, r, a = canvas.pixels[i:i + 4]
        out += bytes((r, g, b, a))
    return bytes(out)


def compare(name, got, want):
    check(len(got) == len(want), f"{name}: {len(got)} bytes, the model's {len(want)}")
    for at in range(0, len(want), 4):
        if got[at:at + 4] != want[at:at + 4]:
            pixel = at // 4
            raise Failure(f"{name}: pixel ({pixel % WIDTH}, {pixel // WIDTH}) is {tuple(got[at:at + 4])}, "
                          f"the model's {tuple(want[at:at + 4])}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zolvw", required=True)
    parser.add_argument("--script", required=True)
    args = parser.parse_args()
    tmp = tempfile.mkdtemp(prefix="zolv-icons-")
    try:
        files = os.path.splitext(args.script)[0] + ".files"
        for name in os.listdir(files):
            shutil.copyfile(os.path.join(files, name), os.path.join(tmp, name))
        shutil.copyfile(args.script, os.path.join(tmp, os.path.basename(args.script)))
        env = {k: v for k, v in os.environ.items() if not k.startswith("ZOLV")}
        env["HOME"] = tmp
        env["ZOLV_CACHE_HOME"] = os.path.join(tmp, ".cache")
        env.pop("DISPLAY", None)
        zolvw = os.path.abspath(args.zolvw)
        seed_cache_home(zolvw, env["ZOLV_CACHE_HOME"], tmp)
        run = subprocess.run([zolvw, os.path.basename(args.script)], cwd=tmp, env=env, capture_output=True,
                             text=True, timeout=600)
        check(run.returncode == 0 and run.stdout == EXPECTED_OUTPUT,
              f"zolvw exited {run.returncode}, printed {run.stdout!r}: {run.stderr}")

        png = os.path.join(tmp, "toolbar.png")
        run = subprocess.run(["pngcheck", "-vt", png], capture_output=True, text=True)
        check(run.returncode == 0 and "No errors detected" in run.stdout, f"pngcheck -vt: {run.stdout}")
        width, height, pixels = pil_rgba(png)
        check((width, height) == (WIDTH, HEIGHT), f"toolbar.png is {width} x {height}")
        want = expected_rgba(pil_rgba(os.path.join(tmp, "photo.png")))
        compare("toolbar.png", pixels, want)

        pdf = os.path.join(tmp, "toolbar.pdf")
        run = subprocess.run(["qpdf", "--check", pdf], capture_output=True, text=True)
        check(run.returncode == 0 and "No syntax or stream encoding errors" in run.stdout, f"qpdf --check: {run.stdout}")
        run = subprocess.run(["qpdf", "--show-object=5", "--raw-stream-data", pdf], capture_output=True)
        check(run.stdout == b"".join(want[i:i + 3] for i in range(0, len(want), 4)),
              "the PDF's image holds other pixels than the PNG")
        return 0
    except Failure as failure:
        print(failure)
        return 1
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
