#!/usr/bin/env python3
"""Draws scenes through a Painter's transforms and clips with the real zolvw
(one script, no display, each scene exported as PNG) and compares each with
what `rsvg-convert` draws of the same scene written as SVG: the Painter's
calls in order become the SVG's transform lists (translate, rotate in
degrees, scale, matrix), its clips clipPath elements under the transform of
their own call, its shapes the SVG shapes they stand for. ImageMagick's
`compare -metric AE -fuzz 10%` counts the pixels whose colours differ by
more than the fuzz; at most 2% of a scene's pixels may (edges: this
renderer samples 16 points a pixel and its clips have hard edges).

The SVG twin of each shape, in the Painter's own terms: a fill is the
shape; an outline of width w lies inside the shape (the SVG stroke of the
shape moved in by w / 2, rounded corners of the radius less w / 2, miter
joins); a line has round caps; a polygon is filled by the even-odd rule.

Turned text has no SVG twin here (the glyphs of another text renderer
differ): a quarter turn of a line of text must be the upright line turned by
PIL, pixel for pixel, and a turn of 30 degrees must leave the ink's
principal axis at 30 degrees and its amount as it was.

  check_transforms.py --zolvw BIN
"""
import argparse
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from prepared_library import seed_cache_home  # noqa: E402

SIZE = 160
MAX_SHARE = 0.02
# The interpreter that has Debian's PIL.
PIL_PYTHON = "/usr/bin/python3"

RED, BLUE, GREEN, INK, ORANGE = (200, 30, 30), (30, 40, 200), (30, 160, 60), (20, 20, 20), (240, 140, 20)

# Each scene: a name and the Painter's calls, drawn over white.
SCENES = [
    # A square turned by 45 degrees is a diamond, not the box around it.
    ("turned-square", [("translate", 60, 60), ("rotate", 0.785), ("fill", RED), ("fillRect", -30, -30, 60, 60),
                       ("resetTransform",), ("translate", 120, 115), ("rotate", -0.3), ("fill", BLUE),
                       ("fillRect", -25, -15, 50, 30)]),
    # A turned oval stays an oval; a turned rounded rectangle keeps its
    # corners; a shear slants a rectangle.
    ("turned-ovals", [("translate", 80, 55), ("rotate", 0.5), ("fill", GREEN), ("fillOval", -60, -18, 120, 36),
                      ("setTransform", 1, 0, 0.5, 1, -40, 0), ("fill", ORANGE), ("fillRect", 60, 95, 50, 40),
                      ("setTransform", 1, 0, 0, 1, 0, 0), ("translate", 40, 120), ("rotate", -0.9), ("fill", BLUE),
                      ("fillRoundRect", -25, -15, 50, 30, 10)]),
    # A clip given under a translation is translated with the shapes.
    ("translated-clip", [("translate", 100, 100), ("clipRect", 0, 0, 40, 40), ("fill", BLUE),
                         ("fillRect", 0, 0, 100, 100), ("resetClip",), ("resetTransform",), ("translate", 10, 10),
                         ("scale", 2, 1.5), ("clipRect", 5, 5, 30, 20), ("fill", RED), ("fillOval", 0, 0, 40, 40)]),
    # A clip given under a turn is turned: a turned rectangle and a turned
    # rounded rectangle cut from shapes drawn after the turn was undone.
    ("turned-clip", [("save",), ("translate", 80, 50), ("rotate", 0.6), ("clipRect", -50, -20, 100, 40),
                     ("resetTransform",), ("fill", GREEN), ("fillRect", 0, 0, 160, 100), ("restore",),
                     ("save",), ("translate", 80, 120), ("rotate", -0.4), ("clipRoundRect", -40, -25, 80, 50, 14),
                     ("fill", RED), ("fillOval", -70, -40, 140, 80), ("restore",),
                     ("fill", BLUE), ("fillRect", 140, 140, 20, 20)]),
    # Outlines turned and stretched: the outline's width turns and stretches
    # with it.
    ("turned-outlines", [("translate", 80, 45), ("rotate", 0.3), ("stroke", INK), ("lineWidth", 4),
                         ("strokeRect", -50, -25, 100, 50), ("resetTransform",), ("translate", 50, 115),
                         ("rotate", -0.5), ("scale", 1.4, 1), ("stroke", BLUE), ("lineWidth", 5),
                         ("strokeRoundRect", -25, -20, 50, 40, 12), ("resetTransform",), ("translate", 122, 118),
                         ("rotate", 1.0), ("stroke", RED), ("lineWidth", 6), ("strokeOval", -28, -28, 56, 56)]),
    # The order of the calls is the order of the transforms: rotate then
    # translate moves along the turned axis; transform() multiplies on the
    # right; lines and polygons go through the same transform.
    ("transform-order", [("rotate", 0.4), ("translate", 70, 0), ("fill", RED), ("fillRect", 0, 0, 40, 25),
                         ("resetTransform",), ("translate", 70, 0), ("rotate", 0.4), ("fill", BLUE),
                         ("fillRect", 0, 0, 40, 25), ("resetTransform",), ("translate", 20, 90),
                         ("transform", 1, 0.3, 0, 1, 10, 0), ("scale", 1.2, 0.8), ("fill", GREEN),
                         ("fillPolygon", [0, 0, 60, 10, 30, 50]), ("stroke", INK), ("lineWidth", 3),
                         ("drawLine", 70, 0, 110, 60)]),
]


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def zolv_number(value):
    return repr(float(value))


def zolv_scene(name, calls):
    """The scene as Zolv code."""
    lines = [f"p = Painter({SIZE}, {SIZE})", "p.fillStyle = Color(255, 255, 255)", f"p.fillRect(0, 0, {SIZE}, {SIZE})"]
    for call in calls:
        op, args = call[0], call[1:]
        if op in ("translate", "scale", "rotate", "setTransform", "transform"):
            lines.append(f"p.{op}({', '.join(zolv_number(v) for v in args)})")
        elif op in ("save", "restore", "resetTransform", "resetClip"):
            lines.append(f"p.{op}()")
        elif op in ("fill", "stroke"):
            lines.append(f"p.{op}Style = Color({', '.join(str(v) for v in args[0])})")
        elif op == "lineWidth":
            lines.append(f"p.lineWidth = {zolv_number(args[0])}")
        elif op == "fillPolygon":
            lines.append("points = ArrayList<Int>()")
            lines.append(f"for v in [{', '.join(str(v) for v in args[0])}]:")
            lines.append("    points.add(v)")
            lines.append("p.fillPolygon(points)")
        else:
            lines.append(f"p.{op}({', '.join(str(v) for v in args)})")
    lines.append(f'p.exportImage("{name}.png", {SIZE}, {SIZE})')
    return lines


def svg_scene(calls):
    """The scene as SVG: the transform list and the clips as they stand at
    each shape."""
    transforms, clips, stack = [], [], []
    fill, stroke, width = (0, 0, 0), (0, 0, 0), 1.0
    defs, body = [], []

    def rgb(color):
        return "rgb({},{},{})".format(*color)

    def shape_element(op, args):
        if op == "fillRect":
            x, y, w, h = args
            return f'<rect x="{x}" y="{y}" width="{w}" height="{h}" fill="{rgb(fill)}"/>'
        if op == "fillRoundRect":
            x, y, w, h, r = args
            r = min(r, min(w, h) // 2)
            return f'<rect x="{x}" y="{y}" width="{w}" height="{h}" rx="{r}" fill="{rgb(fill)}"/>'
        if op == "fillOval":
            x, y, w, h = args
            return f'<ellipse cx="{x + w / 2}" cy="{y + h / 2}" rx="{w / 2}" ry="{h / 2}" fill="{rgb(fill)}"/>'
        line = f'fill="none" stroke="{rgb(stroke)}" stroke-width="{width}"'
        if op in ("strokeRect", "strokeRoundRect"):
            x, y, w, h = args[:4]
            r = min(args[4], min(w, h) // 2) if op == "strokeRoundRect" else 0
            corner = f' rx="{r - width / 2}"' if r > 0 else ""
            return (f'<rect x="{x + width / 2}" y="{y + width / 2}" width="{w - width}" height="{h - width}"{corner} '
                    f'{line} stroke-linejoin="miter"/>')
        if op == "strokeOval":
            x, y, w, h = args
            return (f'<ellipse cx="{x + w / 2}" cy="{y + h / 2}" rx="{w / 2 - width / 2}" ry="{h / 2 - width / 2}" '
                    f'{line}/>')
        if op == "drawLine":
            x1, y1, x2, y2 = args
            return f'<line x1="{x1}" y1="{y1}" x2="{x2}" y2="{y2}" {line} stroke-linecap="round"/>'
        if op == "fillPolygon":
            points = " ".join(str(v) for v in args[0])
            return f'<polygon points="{points}" fill="{rgb(fill)}" fill-rule="evenodd"/>'
        raise ValueError(op)

    for call in calls:
        op, args = call[0], call[1:]
        if op == "translate":
            transforms.append(f"translate({args[0]} {args[1]})")
        elif op == "rotate":
            transforms.append(f"rotate({math.degrees(args[0])!r})")
        elif op == "scale":
            transforms.append(f"scale({args[0]} {args[1]})")
        elif op == "transform":
            transforms.append("matrix({} {} {} {} {} {})".format(*args))
        elif op == "setTransform":
            transforms = ["matrix({} {} {} {} {} {})".format(*args)]
        elif op == "resetTransform":
            transforms = []
        elif op == "save":
            stack.append((list(transforms), list(clips), fill, stroke, width))
        elif op == "restore":
            transforms, clips, fill, stroke, width = stack.pop()
        elif op == "fill":
            fill = args[0]
        elif op == "stroke":
            stroke = args[0]
        elif op == "lineWidth":
            width = float(args[0])
        elif op in ("clipRect", "clipRoundRect"):
            x, y, w, h = args[:4]
            corner = f' rx="{min(args[4], min(w, h) // 2)}"' if op == "clipRoundRect" else ""
            name = f"clip{len(defs)}"
            defs.append(f'<clipPath id="{name}" clipPathUnits="userSpaceOnUse"><rect x="{x}" y="{y}" width="{w}" '
                        f'height="{h}"{corner} transform="{" ".join(transforms)}"/></clipPath>')
            clips.append(name)
        elif op == "resetClip":
            clips = []
        else:
            element = shape_element(op, args).replace("/>", f' transform="{" ".join(transforms)}"/>', 1)
            for name in reversed(clips):
                element = f'<g clip-path="url(#{name})">{element}</g>'
            body.append(element)
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{SIZE}" height="{SIZE}" viewBox="0 0 {SIZE} {SIZE}">\n'
            f'<defs>{"".join(defs)}</defs>\n<rect width="{SIZE}" height="{SIZE}" fill="white"/>\n' +
            "\n".join(body) + "\n</svg>\n")


# The text: upright, a quarter turn and a turn of 30 degrees about points
# well inside their images.
TEXT = "Zolv turns text"
TEXT_FONT = "bold 18px DejaVu Sans"
TEXT_SIZE = 200
TEXT_EXPORTS = [("text-upright", []), ("text-quarter", [("translate", 150, 20), ("rotate", math.pi / 2)]),
                ("text-30", [("translate", 30, 60), ("rotate", math.radians(30))])]

TEXT_CHECK = r"""
import math, sys
from PIL import Image
def ink(path):
    image = Image.open(path).convert("L")
    return image, [(x, y, 255 - image.getpixel((x, y))) for y in range(image.height) for x in range(image.width)
                   if image.getpixel((x, y)) < 255]
def crop(image, pixels):
    xs, ys = [p[0] for p in pixels], [p[1] for p in pixels]
    return image.crop((min(xs), min(ys), max(xs) + 1, max(ys) + 1))
def axis(pixels):
    total = sum(w for _, _, w in pixels)
    mx = sum(x * w for x, _, w in pixels) / total
    my = sum(y * w for _, y, w in pixels) / total
    sxx = sum((x - mx) ** 2 * w for x, _, w in pixels)
    syy = sum((y - my) ** 2 * w for _, y, w in pixels)
    sxy = sum((x - mx) * (y - my) * w for x, y, w in pixels)
    return math.degrees(0.5 * math.atan2(2 * sxy, sxx - syy)), total
upright, upright_ink = ink(sys.argv[1])
quarter, quarter_ink = ink(sys.argv[2])
turned, turned_ink = ink(sys.argv[3])
problems = []
if not upright_ink:
    problems.append("the upright text has no ink")
else:
    want = crop(upright, upright_ink).transpose(Image.Transpose.ROTATE_270)
    got = crop(quarter, quarter_ink) if quarter_ink else None
    if got is None or got.size != want.size:
        problems.append(f"the quarter turn's ink is {got.size if got else None}, the upright's turned {want.size}")
    else:
        worst = max(abs(a - b) for a, b in zip(got.getdata(), want.getdata()))
        if worst > 2:
            problems.append(f"the quarter turn differs from the upright text turned by PIL by up to {worst}")
    angle, amount = axis(turned_ink)
    upright_angle, upright_amount = axis(upright_ink)
    if abs(upright_angle) > 1.5:
        problems.append(f"the upright text's axis lies at {upright_angle:.2f} degrees")
    if abs(angle - 30) > 1.5:
        problems.append(f"the text turned by 30 degrees has its axis at {angle:.2f} degrees")
    if abs(amount / upright_amount - 1) > 0.05:
        problems.append(f"the turned text has {amount / upright_amount:.3f} of the upright ink")
    print(f"text: upright axis {upright_angle:.2f}, turned axis {angle:.2f}, ink {amount / upright_amount:.3f}")
print("\n".join(problems) if problems else "ok")
"""


def text_script():
    lines = []
    for name, calls in TEXT_EXPORTS:
        lines += [f"p = Painter({TEXT_SIZE}, {TEXT_SIZE})", "p.fillStyle = Color(255, 255, 255)",
                  f"p.fillRect(0, 0, {TEXT_SIZE}, {TEXT_SIZE})"]
        for op, *args in calls:
            lines.append(f"p.{op}({', '.join(zolv_number(v) for v in args)})")
        lines += ["p.fillStyle = Color(0, 0, 0)", f'p.font = "{TEXT_FONT}"', f'p.fillText("{TEXT}", 0, 0)'
                  if calls else f'p.fillText("{TEXT}", 20, 40)', f'p.exportImage("{name}.png", {TEXT_SIZE}, {TEXT_SIZE})']
    return lines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zolvw", required=True)
    args = parser.parse_args()
    tmp = tempfile.mkdtemp(prefix="zolv-transforms-")
    try:
        lines = ["import zolv.collections", "import zolv.gui.windows", ""]
        for name, calls in SCENES:
            lines += zolv_scene(name, calls)
            with open(os.path.join(tmp, name + ".svg"), "w") as handle:
                handle.write(svg_scene(calls))
        lines += text_script()
        lines.append('print("drawn")')
        with open(os.path.join(tmp, "scenes.zv"), "w") as handle:
            handle.write("\n".join(lines) + "\n")
        env = {k: v for k, v in os.environ.items() if not k.startswith("ZOLV")}
        env["HOME"] = tmp
        env["ZOLV_CACHE_HOME"] = os.path.join(tmp, ".cache")
        env.pop("DISPLAY", None)
        zolvw = os.path.abspath(args.zolvw)
        seed_cache_home(zolvw, env["ZOLV_CACHE_HOME"], tmp)
        run = subprocess.run([zolvw, "scenes.zv"], cwd=tmp, env=env, capture_output=True, text=True, timeout=600)
        check(run.returncode == 0 and run.stdout == "drawn\n",
              f"zolvw exited {run.returncode}, printed {run.stdout!r}: {run.stderr}")
        report, failures = [], []
        for name, _ in SCENES:
            ours = os.path.join(tmp, name + ".png")
            theirs = os.path.join(tmp, name + "-rsvg.png")
            subprocess.run(["rsvg-convert", "-w", str(SIZE), "-h", str(SIZE), "-b", "white", "-o", theirs,
                            os.path.join(tmp, name + ".svg")], check=True, capture_output=True, timeout=120)
            # ImageMagick's compare: the count on standard error, exit 1
            # when the images differ at all.
            run = subprocess.run(["/usr/bin/compare", "-metric", "AE", "-fuzz", "10%", ours, theirs, "null:"],
                                 capture_output=True, text=True, timeout=120)
            check(run.returncode in (0, 1), f"compare {name}: {run.stderr}")
            found = re.match(r"\s*([0-9.e+]+)", run.stderr)
            check(found is not None, f"compare {name}: {run.stderr!r}")
            differing = float(found.group(1))
            share = differing / (SIZE * SIZE)
            report.append(f"{name}: {int(differing)} pixels ({share:.2%})")
            if share > MAX_SHARE:
                failures.append(f"{name} differs from rsvg-convert in {int(differing)} pixels ({share:.2%})")
        run = subprocess.run([PIL_PYTHON, "-c", TEXT_CHECK] + [os.path.join(tmp, name + ".png")
                                                                for name, _ in TEXT_EXPORTS],
                             capture_output=True, text=True, timeout=300)
        check(run.returncode == 0, f"the text check failed: {run.stderr}")
        report.append(run.stdout.strip().splitlines()[0])
        if not run.stdout.strip().endswith("ok"):
            failures.append(run.stdout.strip())
        print("\n".join(report))
        check(not failures, "\n".join(failures))
        return 0
    except Failure as failure:
        print(failure)
        return 1
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
