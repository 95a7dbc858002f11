#!/usr/bin/env python3
"""Runs tests/scripts/gui/headless/export-formats.zv through the real zolvw
with no display and checks the PNG and PDF files it exports against the BMP
of the same drawing (whose pixels the BMP test checks against the drawing
model):

- every PNG passes `pngcheck -vt`; its chunks and CRCs, read here with
  struct and zlib, and its image data, inflated by zlib (which checks the
  Adler-32) and the very bytes zlib.compress makes of them at level 1, hold
  the BMP's pixels as RGBA, and PIL decodes the same pixels;
- the window was never shown nor placed, and the exports show its
  background: where no shape lies they hold the colour of the window's
  capture, taken after them;
- the PDF passes `qpdf --check`; `qpdf --show-object=5` shows the image
  dictionary; the page `pdftoppm -r 72 -png` renders matches, pixel block by
  pixel block, the BMP's colours placed on the page (each image pixel 13
  points wide), with a white margin.

  check_writers.py --zolvw BIN --script export-formats.zv
"""
import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from prepared_library import seed_cache_home  # noqa: E402

# The interpreter that has Debian's PIL.
PIL_PYTHON = "/usr/bin/python3"
PIL_DECODE = """
import sys
from PIL import Image
image = Image.open(sys.argv[1])
image.load()
sys.stdout.buffer.write(f"{image.size[0]} {image.size[1]} {image.mode}\\n".encode())
sys.stdout.buffer.write(image.convert(sys.argv[2]).tobytes())
"""

WIDTH, HEIGHT = 62, 43
# The page of a 62 x 43 image: landscape A4, scale 13, at (18, 18).
PAGE_WIDTH, PAGE_HEIGHT, SCALE, LEFT, TOP = 842, 595, 13, 18, 18


class Failure(Exception):
    pass


def pil_decode(path, mode):
    """PIL's width, height, mode and pixels (converted to mode) of the file."""
    run = subprocess.run([PIL_PYTHON, "-c", PIL_DECODE, path, mode], capture_output=True)
    if run.returncode != 0:
        raise Failure(f"PIL cannot read {path}: {run.stderr.decode(errors='replace')}")
    line, _, pixels = run.stdout.partition(b"\n")
    width, height, decoded_mode = line.decode().split()
    return int(width), int(height), decoded_mode, pixels


def check(condition, message):
    if not condition:
        raise Failure(message)


def bmp_rgba(data):
    """The top-down 32-bit BMP's pixels as RGBA bytes."""
    check(data[:2] == b"BM", "the BMP has no BM signature")
    width, height = struct.unpack_from("<ii", data, 18)
    check((width, -height) == (WIDTH, HEIGHT), f"the BMP is {width} x {height}")
    out = bytearray()
    for i in range(54, len(data), 4):
        b, g, r, a = data[i:i + 4]
        out += bytes((r, g, b, a))
    return bytes(out)


def run_pngcheck(path):
    run = subprocess.run(["pngcheck", "-vt", path], capture_output=True, text=True)
    check(run.returncode == 0 and "No errors detected" in run.stdout, f"pngcheck -vt {path}: {run.stdout}")


def read_png(path, width, height):
    """The RGBA bytes of a PNG of one IDAT chunk, every field checked on
    the way."""
    with open(path, "rb") as handle:
        data = handle.read()
    check(data[:8] == b"\x89PNG\r\n\x1a\n", f"{path}: no PNG signature")
    chunks, at = [], 8
    while at < len(data):
        length, kind = struct.unpack_from(">I4s", data, at)
        body = data[at + 8:at + 8 + length]
        (crc,) = struct.unpack_from(">I", data, at + 8 + length)
        check(crc == zlib.crc32(kind + body), f"{path}: bad CRC of {kind}")
        chunks.append((kind, body))
        at += 12 + length
    check([k for k, _ in chunks] == [b"IHDR", b"IDAT", b"IEND"], f"{path}: chunks {[k for k, _ in chunks]}")
    check(chunks[0][1] == struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0), f"{path}: IHDR {chunks[0][1].hex()}")
    stream = chunks[1][1]
    raw = zlib.decompress(stream)
    check(stream == zlib.compress(raw, 1), f"{path}: other image data than zlib.compress(raw, 1)")
    check(len(data) == 57 + len(stream), f"{path}: {len(data)} bytes for {len(stream)} of image data")
    row = 1 + 4 * width
    check(len(raw) == height * row, f"{path}: {len(raw)} raw bytes")
    pixels = bytearray()
    for y in range(height):
        check(raw[y * row] == 0, f"{path}: row {y} filter {raw[y * row]}")
        pixels += raw[y * row + 1:(y + 1) * row]
    decoded = pil_decode(path, "RGBA")
    check(decoded[:3] == (width, height, "RGBA"), f"{path}: PIL sees {decoded[:3]}")
    check(decoded[3] == bytes(pixels), f"{path}: PIL decodes other pixels")
    return bytes(pixels)


def check_pdf(path, rgba, tmp):
    run = subprocess.run(["qpdf", "--check", path], capture_output=True, text=True)
    check(run.returncode == 0 and "No syntax or stream encoding errors" in run.stdout, f"qpdf --check: {run.stdout}")
    run = subprocess.run(["qpdf", "--show-object=5", path], capture_output=True, text=True)
    want = (f"<< /BitsPerComponent 8 /ColorSpace /DeviceRGB /Height {HEIGHT} /Length {WIDTH * HEIGHT * 3}"
            f" /Subtype /Image /Type /XObject /Width {WIDTH} >>")
    check(run.returncode == 0 and want in run.stdout, f"qpdf --show-object=5: {run.stdout}")
    run = subprocess.run(["qpdf", "--show-object=5", "--raw-stream-data", path], capture_output=True)
    # The export is opaque: the image holds the BMP's red, green and blue.
    rgb = b"".join(rgba[i:i + 3] for i in range(0, len(rgba), 4))
    check(run.stdout == rgb, "the PDF image holds other bytes")
    base = os.path.join(tmp, "page")
    subprocess.run(["pdftoppm", "-r", "72", "-png", "-singlefile", path, base], check=True)
    width, height, _, page = pil_decode(base + ".png", "RGB")
    check((width, height) == (PAGE_WIDTH, PAGE_HEIGHT), f"pdftoppm page {width} x {height}")

    def seen_at(x, y):
        return tuple(page[(y * width + x) * 3:(y * width + x) * 3 + 3])

    for y in range(HEIGHT):
        for x in range(WIDTH):
            want = tuple(rgba[(y * WIDTH + x) * 4:(y * WIDTH + x) * 4 + 3])
            # The block's first, middle and last device pixels.
            for dx, dy in ((1, 1), (SCALE // 2, SCALE // 2), (SCALE - 2, SCALE - 2)):
                got = seen_at(LEFT + x * SCALE + dx, TOP + y * SCALE + dy)
                check(all(abs(a - b) <= 2 for a, b in zip(got, want)),
                      f"page pixel ({dx}, {dy}) of ({x}, {y}): {got}, image {want}")
    right, bottom = LEFT + WIDTH * SCALE, TOP + HEIGHT * SCALE
    for at in [(LEFT - 3, 300), (right + 3, 300), (400, TOP - 3), (400, bottom + 3), (2, 2), (839, 592)]:
        check(seen_at(*at) == (255, 255, 255), f"margin pixel {at}: {seen_at(*at)}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zolvw", required=True)
    parser.add_argument("--script", required=True)
    args = parser.parse_args()
    tmp = tempfile.mkdtemp(prefix="zolv-writers-")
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
        check(run.returncode == 0 and run.stdout == "ok\n",
              f"zolvw exited {run.returncode}, printed {run.stdout!r}: {run.stderr}")
        with open(os.path.join(tmp, "drawing.bmp"), "rb") as handle:
            rgba = bmp_rgba(handle.read())
        for name in ("drawing.png", "small.png"):
            run_pngcheck(os.path.join(tmp, name))
        check(read_png(os.path.join(tmp, "drawing.png"), WIDTH, HEIGHT) == rgba, "the PNG holds other pixels")
        # The file ends with the IEND of a 3 x 2 image: the second export
        # replaced the first whole.
        small = read_png(os.path.join(tmp, "small.png"), 3, 2)
        check(small == b"".join(rgba[y * WIDTH * 4:(y * WIDTH + 3) * 4] for y in range(2)),
              "small.png holds other pixels than the drawing's corner")
        with open(os.path.join(tmp, "window.bmp"), "rb") as handle:
            window = handle.read()
        background = bytes((window[54 + 2], window[54 + 1], window[54]))
        for x, y in [(61, 0), (45, 2), (60, 42)]:
            got = rgba[(y * WIDTH + x) * 4:(y * WIDTH + x) * 4 + 3]
            check(got == background, f"pixel ({x}, {y}) of the export: {got.hex()}, the window's "
                  f"background {background.hex()}")
        check_pdf(os.path.join(tmp, "DRAWING.PDF"), rgba, tmp)
        leftovers = sorted(set(os.listdir(tmp)) - {os.path.basename(args.script), "drawing.bmp", "drawing.png",
                                                    "small.png", "DRAWING.PDF", "page.png", "window.bmp", ".cache"})
        check(not leftovers, f"files left beside the exports: {leftovers}")
        return 0
    except Failure as failure:
        print(failure)
        return 1
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
