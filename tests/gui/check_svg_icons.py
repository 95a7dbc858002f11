#!/usr/bin/env python3
"""Draws the icons of tests/gui/svg-icons/ through the real zolvw (a script
that renders each into a Painter on white and exports it as PNG, with no
display) and compares each with what `rsvg-convert -w W -h H` draws of the
same file on white, by ImageMagick's `compare -metric AE -fuzz 10%`: the
pixels whose colours differ by more than 10% must stay below a small share
of the image (antialiasing of edges differs; the shapes must not).

The icons keep to the subset both renderers draw alike: filled rectangles,
circles, ellipses, polygons and closed paths (lines, curves and arcs),
strokes of lines, polylines and open paths with round caps and joins, and
explicit strokes of "none" (this renderer's default stroke is
currentColor). Left out, as documented differences: ellipse and circle
outlines (drawn inside the shape's box here), nested subpaths that cut
holes (each closed subpath is filled on its own here) and transforms (not
read here).

The icons of another folder may be drawn at other sizes under another
share (tests/gui/svg-paths/: path data of every kind, arcs with turned axes
and every pair of flags, drawn large, where each shape's edges are a small
part of the image).

  check_svg_icons.py --zolvw BIN [--icons DIR --size WxH ... --max-share S]
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from prepared_library import seed_cache_home  # noqa: E402

ICONS = os.path.join(HERE, "svg-icons")
# Each icon at a square size and, for the centring, in a wider box.
SIZES = [(48, 48), (96, 64)]
# The share of pixels that may differ by more than the fuzz: edges only.
# Rectangles snap to whole pixels here and polygons to whole-pixel corners,
# so the edges of shapes off the pixel grid differ (a circle flattened into
# a polygon at 48 x 48: 3.6%); the smallest shape of an icon covers more.
MAX_SHARE = 0.04


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def view_box(path):
    with open(path) as handle:
        found = re.search(r'viewBox="([^"]*)"', handle.read())
    return [float(value) for value in found.group(1).split()]


def rsvg_command(path, width, height, out):
    """rsvg-convert -w W -h H; a view box of another shape than the box is
    scaled alike on both axes and centred on a page of the box's size, as
    this renderer draws it."""
    _, _, box_width, box_height = view_box(path)
    scale = min(width / box_width, height / box_height)
    w, h = round(box_width * scale), round(box_height * scale)
    command = ["rsvg-convert", "-w", str(w), "-h", str(h), "-b", "white", "-o", out]
    if (w, h) != (width, height):
        command += ["--page-width", str(width), "--page-height", str(height), "--left", str((width - w) / 2),
                    "--top", str((height - h) / 2)]
    return command + [path]


def render_script(names, sizes):
    lines = ["import zolv.gui.windows", "import zolv.gui.images", "", 'window = Window("Icons", 100, 100)',
             "window.centerIn()"]
    for name in names:
        for width, height in sizes:
            lines += [f"p = Painter({width}, {height})", "p.fillStyle = Color(255, 255, 255)",
                      f"p.fillRect(0, 0, {width}, {height})",
                      f'SvgImage("{name}.svg").render(p, 0, 0, {width}, {height})',
                      f'p.exportImage("{name}-{width}x{height}.png", {width}, {height})']
    lines.append('print("drawn")')
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zolvw", required=True)
    parser.add_argument("--icons", default=ICONS)
    parser.add_argument("--size", action="append", help="WxH, repeated; the icons' sizes")
    parser.add_argument("--max-share", type=float, default=MAX_SHARE)
    args = parser.parse_args()
    sizes = [tuple(int(v) for v in size.split("x")) for size in args.size] if args.size else SIZES
    tmp = tempfile.mkdtemp(prefix="zolv-svg-icons-")
    try:
        names = sorted(os.path.splitext(f)[0] for f in os.listdir(args.icons) if f.endswith(".svg"))
        check(names, f"no icons in {args.icons}")
        for name in names:
            shutil.copyfile(os.path.join(args.icons, name + ".svg"), os.path.join(tmp, name + ".svg"))
        with open(os.path.join(tmp, "draw-icons.zv"), "w") as handle:
            handle.write(render_script(names, sizes))
        env = {k: v for k, v in os.environ.items() if not k.startswith("ZOLV")}
        env["HOME"] = tmp
        env["ZOLV_CACHE_HOME"] = os.path.join(tmp, ".cache")
        env.pop("DISPLAY", None)
        zolvw = os.path.abspath(args.zolvw)
        seed_cache_home(zolvw, env["ZOLV_CACHE_HOME"], tmp)
        run = subprocess.run([zolvw, "draw-icons.zv"], cwd=tmp, env=env, capture_output=True, text=True, timeout=600)
        check(run.returncode == 0 and run.stdout == "drawn\n",
              f"zolvw exited {run.returncode}, printed {run.stdout!r}: {run.stderr}")
        report = []
        for name in names:
            for width, height in sizes:
                ours = os.path.join(tmp, f"{name}-{width}x{height}.png")
                theirs = os.path.join(tmp, f"{name}-{width}x{height}-rsvg.png")
                subprocess.run(rsvg_command(os.path.join(tmp, name + ".svg"), width, height, theirs), check=True,
                               capture_output=True)
                # ImageMagick's compare: the count on standard error, exit 1
                # when the images differ at all.
                run = subprocess.run(["/usr/bin/compare", "-metric", "AE", "-fuzz", "10%", ours, theirs, "null:"],
                                     capture_output=True, text=True)
                check(run.returncode in (0, 1), f"compare {name}: {run.stderr}")
                found = re.match(r"\s*([0-9.e+]+)", run.stderr)
                check(found is not None, f"compare {name}: {run.stderr!r}")
                differing = float(found.group(1))
                share = differing / (width * height)
                report.append(f"{name} {width}x{height}: {int(differing)} pixels ({share:.2%})")
                check(share <= args.max_share, f"{name} at {width} x {height} differs from rsvg-convert in "
                      f"{int(differing)} pixels ({share:.2%}):\n" + "\n".join(report))
        print("\n".join(report))
        return 0
    except Failure as failure:
        print(failure)
        return 1
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
