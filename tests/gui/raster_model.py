#!/usr/bin/env python3
"""A plain model of the GUI's drawing layer, the oracle of its pixel tests.

Every shape is drawn the slow way: each pixel of the shape's box is sampled
at its 16 points (X + (j + 0.5) / 4, Y + (i + 0.5) / 4), the coverage is the
share of hits, and the colour is blended with straight alpha
a = alpha * coverage: a >= 0.999 stores the colour, else each channel
becomes trunc(d * (1 - a) + s * a + 0.5); the alpha byte becomes 255. Only
pixels inside the clip change. Opaque solid rectangles, and the straight
parts of opaque solid rounded rectangles and their outlines, are stored
directly, as the drawing layer does; gradients are sampled from a ramp of
1,024 colours.

As a library: Canvas(width, height) with the drawing methods below, or
run_script(text) on the command language. As a tool:

    raster_model.py SCRIPT OUT.bmp [SCRIPT OUT.bmp ...]

draws each script and writes the image as a 32-bit top-down BMP.

The command language, one command a line, fields split at '|' and trimmed,
numbers split at blanks; blank lines and lines starting with '#' are skipped:

    size | W H                        a canvas of W x H pixels, every byte 0
    clear | #RRGGBB                   an opaque fill of the whole canvas
    fillRect | x y w h | PAINT [| FALLBACK]
    fillRoundRect | x y w h r | PAINT [| FALLBACK]
    strokeRoundRect | x y w h r lw | PAINT [| FALLBACK]
    fillOval | x y w h | PAINT [| FALLBACK]
    strokeOval | x y w h lw | PAINT [| FALLBACK]
    line | x1 y1 x2 y2 lw | PAINT [| FALLBACK]
    lineF | x1 y1 x2 y2 lw | PAINT [| FALLBACK]      (reals)
    polygon | x y x y ... | PAINT [| FALLBACK]
    polyline | closed lw x y x y ... | PAINT [| FALLBACK]   (reals; closed 0 or 1)
    path | k n1 ... nk x y x y ... | PAINT [| FALLBACK]
                                      (reals) k rings of n1 ... nk points, filled
                                      together by the even-odd rule
    image | x y w h sx sy sw sh | IW IH | HEX   (straight RGBA, 8 hex digits a pixel)
    clipRect | left top right bottom          narrows the clip
    clipRoundRect | left top right bottom ew eh   narrows it to a rounded region
    clipRects | l t r b [l t r b ...]         replaces it by a union of rectangles
    clipPolygon | x y x y ...         (reals) narrows it to the pixels whose
                                      centres a convex polygon holds
    resetClip
    save
    restore | N

PAINT is a paint text (a colour or a gradient); FALLBACK a colour text, the
colour used when the paint has none (unset when left out).
"""

import math
import re
import struct
import sys

OFFSETS = (0.125, 0.375, 0.625, 0.875)


# ---------------------------------------------------------------------------
# Colours and paints


class Color:
    def __init__(self, red=0, green=0, blue=0, alpha=1.0, is_set=False):
        self.red, self.green, self.blue, self.alpha, self.is_set = red, green, blue, alpha, is_set

    def __eq__(self, other):
        return (self.red, self.green, self.blue, self.alpha, self.is_set) == (
            other.red, other.green, other.blue, other.alpha, other.is_set)

    def __repr__(self):
        return "Color(%r, %r, %r, %r, %r)" % (self.red, self.green, self.blue, self.alpha, self.is_set)


def clamp(value, low, high):
    return max(low, min(high, value))


def make_color(red, green, blue, alpha):
    return Color(clamp(red, 0, 255), clamp(green, 0, 255), clamp(blue, 0, 255), clamp(alpha, 0.0, 1.0), True)


SPACE = " \t\n\v\f\r"


def hex_pair(pair):
    """A pair of characters read as a base-16 number up to the first one
    that is not a hexadecimal digit (leading blanks and a sign allowed)."""
    match = re.match(r"[ \t\n\v\f\r]*([+-]?)(0[xX](?=[0-9a-fA-F]))?([0-9a-fA-F]*)", pair)
    digits = match.group(3)
    if not digits:
        return 0
    value = int(digits, 16)
    return -value if match.group(1) == "-" else value


INT = r"[ \t\n\v\f\r]*([+-]?\d+)"
REAL = r"[ \t\n\v\f\r]*([+-]?(?:\d+\.?\d*(?:[eE][+-]?\d+)?|\.\d+(?:[eE][+-]?\d+)?|inf(?:inity)?|nan))"
# The scanf formats "rgba(%d, %d, %d, %lf)" and "rgb(%d, %d, %d)": a number
# skips the blanks before it, a comma must follow a number at once.
RGBA = re.compile(r"rgba\(" + INT + "," + INT + "," + INT + "," + REAL)
RGB = re.compile(r"rgb\(" + INT + "," + INT + "," + INT)


def parse_color(text):
    text = text.strip(SPACE)
    if text.startswith("#") and len(text) in (7, 9):
        red = clamp(hex_pair(text[1:3]), 0, 255)
        green = clamp(hex_pair(text[3:5]), 0, 255)
        blue = clamp(hex_pair(text[5:7]), 0, 255)
        alpha = clamp(hex_pair(text[7:9]) / 255.0, 0.0, 1.0) if len(text) == 9 else 1.0
        return Color(red, green, blue, alpha, True)
    match = RGBA.match(text)
    if match:
        alpha = float(match.group(4))
        if math.isnan(alpha):
            alpha = 0.0
        return make_color(int(match.group(1)), int(match.group(2)), int(match.group(3)), alpha)
    match = RGB.match(text)
    if match:
        return make_color(int(match.group(1)), int(match.group(2)), int(match.group(3)), 1.0)
    return Color()


class Paint:
    def __init__(self):
        self.color = Color()
        self.is_gradient = False
        self.x0 = self.y0 = self.x1 = self.y1 = 0
        self.stops = []  # (offset, Color), ascending offsets


def c_strtol10(piece):
    match = re.match(r"[ \t\n\v\f\r]*([+-]?\d+)", piece)
    return int(match.group(1)) if match else 0


def parse_stops(text):
    """The stops of the text between '[' and ']', or None."""
    stops = []
    at = 0
    while True:
        while at < len(text) and (text[at] in SPACE or text[at] == ","):
            at += 1
        if at >= len(text):
            break
        match = re.match(REAL, text[at:])
        if not match:
            return None
        offset = float(match.group(1))
        at += match.end()
        while at < len(text) and text[at] in SPACE:
            at += 1
        if at >= len(text) or text[at] != ":" or at + 1 >= len(text):
            return None
        at += 1
        while at < len(text) and text[at] in SPACE:
            at += 1
        if at >= len(text):
            return None
        close = text.find(")", at)
        if close < 0:
            return None
        color = parse_color(text[at:close + 1])
        if not color.is_set:
            return None
        if math.isnan(offset):
            offset = 0.0
        stops.append((clamp(offset, 0.0, 1.0), color))
        at = close + 1
    if not stops:
        return None
    stops.sort(key=lambda stop: stop[0])  # stable
    return stops


def parse_paint(text):
    paint = Paint()
    trimmed = text.strip(SPACE)
    head = "LinearGradient("
    if trimmed.startswith(head):
        close = trimmed.find(")")
        if close >= len(head):
            numbers = [c_strtol10(piece.strip(SPACE)) for piece in trimmed[len(head):close].split(",")
                       if piece.strip(SPACE)]
            open_at = trimmed.find("[", close)
            end = trimmed.find("]")
            if len(numbers) == 4 and open_at >= 0 and end >= 0 and open_at < end:
                stops = parse_stops(trimmed[open_at + 1:end])
                if stops is not None:
                    paint.is_gradient = True
                    paint.x0, paint.y0, paint.x1, paint.y1 = numbers
                    paint.stops = stops
                    return paint
    paint.color = parse_color(text)
    return paint


def gradient_color_at(paint, t):
    t = clamp(t, 0.0, 1.0)
    stops = paint.stops
    if not stops:
        return paint.color
    if len(stops) == 1 or t <= stops[0][0]:
        return stops[0][1]
    for i in range(1, len(stops)):
        if stops[i][0] >= t:
            (po, p), (qo, q) = stops[i - 1], stops[i]
            span = qo - po
            l = 1.0 if span <= 0 else clamp((t - po) / span, 0.0, 1.0)
            return Color(clamp(math.trunc(p.red * (1 - l) + q.red * l + 0.5), 0, 255),
                         clamp(math.trunc(p.green * (1 - l) + q.green * l + 0.5), 0, 255),
                         clamp(math.trunc(p.blue * (1 - l) + q.blue * l + 0.5), 0, 255),
                         clamp(p.alpha * (1 - l) + q.alpha * l, 0.0, 1.0), True)
    return stops[-1][1]


class Ramp:
    """The colour of each pixel for one shape."""

    def __init__(self, paint, fallback):
        self.gradient = False
        self.solid = paint.color if paint.color.is_set else fallback
        if paint.is_gradient and paint.stops:
            dx = float(paint.x1 - paint.x0)
            dy = float(paint.y1 - paint.y0)
            length_squared = dx * dx + dy * dy
            if length_squared > 0:
                self.gradient = True
                self.scale_x = dx / length_squared
                self.scale_y = dy / length_squared
                self.base = ((0.5 - paint.x0) * dx + (0.5 - paint.y0) * dy) / length_squared
                self.entries = [gradient_color_at(paint, i / 1023.0) for i in range(1024)]

    def at(self, x, y):
        if not self.gradient:
            return self.solid
        t = clamp(self.scale_x * x + self.scale_y * y + self.base, 0.0, 1.0)
        return self.entries[math.trunc(1023 * t + 0.5)]


# ---------------------------------------------------------------------------
# Coverage of one sample


def round_rect_hit(sx, sy, x, y, w, h, radius):
    if w <= 0 or h <= 0:
        return False
    r = max(0, min(radius, min(w, h) // 2))
    if not (x <= sx < x + w and y <= sy < y + h):
        return False
    if x + r <= sx < x + w - r or y + r <= sy < y + h - r:
        return True
    cx = x + r if sx < x + r else x + w - r
    cy = y + r if sy < y + r else y + h - r
    return (sx - cx) * (sx - cx) + (sy - cy) * (sy - cy) <= r * r


def in_oval(px, py, x, y, w, h):
    if w <= 0 or h <= 0:
        return False
    rx = w / 2
    ry = h / 2
    dx = (px - (x + rx)) / rx
    dy = (py - (y + ry)) / ry
    return dx * dx + dy * dy <= 1.0


def segment_distance(px, py, ax, ay, bx, by):
    dx = bx - ax
    dy = by - ay
    length_squared = dx * dx + dy * dy
    if length_squared <= 0:
        ex = px - ax
        ey = py - ay
        return math.sqrt(ex * ex + ey * ey)
    t = clamp(((px - ax) * dx + (py - ay) * dy) / length_squared, 0.0, 1.0)
    ex = px - (ax + t * dx)
    ey = py - (ay + t * dy)
    return math.sqrt(ex * ex + ey * ey)


def in_polygon(px, py, points):
    count = len(points) // 2
    inside = False
    j = count - 1
    for i in range(count):
        xi, yi = float(points[2 * i]), float(points[2 * i + 1])
        xj, yj = float(points[2 * j]), float(points[2 * j + 1])
        if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def in_rings(px, py, points, counts):
    """Even-odd over every edge of every ring of three or more points."""
    inside, first = False, 0
    for count in counts:
        ring = points[2 * first:2 * (first + count)]
        if count >= 3 and in_polygon(px, py, ring):
            inside = not inside
        first += count
    return inside


def hits(X, Y, test):
    return sum(1 for oy in OFFSETS for ox in OFFSETS if test(X + ox, Y + oy))


# ---------------------------------------------------------------------------
# The canvas


class Canvas:
    def __init__(self, width, height):
        self.width, self.height = width, height
        self.pixels = bytearray(width * height * 4)
        self.clip = None  # None: everything; else (rects, masks)
        self.saved = []

    # -- the clip --------------------------------------------------------

    def visible(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            return False
        if self.clip is None:
            return True
        rects, masks = self.clip
        if not any(l <= x < r and t <= y < b for (l, t, r, b) in rects):
            return False
        return all(mask_contains(mask, x, y) for mask in masks)

    def clip_rect(self, left, top, right, bottom):
        if self.clip is None:
            self.clip = ([(max(left, 0), max(top, 0), min(right, self.width), min(bottom, self.height))], [])
            return
        rects, masks = self.clip
        narrowed = []
        for (l, t, r, b) in rects:
            piece = (max(l, left), max(t, top), min(r, right), min(b, bottom))
            if piece[0] < piece[2] and piece[1] < piece[3]:
                narrowed.append(piece)
        self.clip = (narrowed, masks)

    def clip_round_rect(self, left, top, right, bottom, ew, eh):
        if self.clip is None:
            self.clip = ([(0, 0, self.width, self.height)], [])
        rects, masks = self.clip
        self.clip = (rects, masks + [(left, top, right, bottom, ew, eh)])

    def clip_polygon(self, points):
        if self.clip is None:
            self.clip = ([(0, 0, self.width, self.height)], [])
        rects, masks = self.clip
        self.clip = (rects, masks + [("polygon", tuple(points))])

    def clip_rects(self, rects):
        self.clip = ([rect for rect in rects if rect[0] < rect[2] and rect[1] < rect[3]], [])

    def reset_clip(self):
        self.clip = None

    def save(self):
        self.saved.append(self.clip)
        return len(self.saved)

    def restore(self, index):
        target = len(self.saved) + index + 1 if index < 0 else index
        if not 1 <= target <= len(self.saved):
            return False
        self.clip = self.saved[target - 1]
        del self.saved[target - 1:]
        return True

    # -- pixels ----------------------------------------------------------

    def store(self, x, y, red, green, blue):
        at = (y * self.width + x) * 4
        self.pixels[at:at + 4] = bytes((blue & 0xFF, green & 0xFF, red & 0xFF, 255))

    def blend(self, x, y, color, a):
        if a >= 0.999:
            self.store(x, y, color.red, color.green, color.blue)
            return
        at = (y * self.width + x) * 4
        for channel, source in enumerate((color.blue, color.green, color.red)):
            d = self.pixels[at + channel]
            self.pixels[at + channel] = clamp(math.trunc(d * (1 - a) + source * a + 0.5), 0, 255)
        self.pixels[at + 3] = 255

    def fill_opaque(self, color, x, y, w, h):
        if w <= 0 or h <= 0:
            return
        for Y in range(max(y, 0), min(y + h, self.height)):
            for X in range(max(x, 0), min(x + w, self.width)):
                if self.visible(X, Y):
                    self.store(X, Y, color.red, color.green, color.blue)

    def rasterize(self, ramp, box, coverage):
        """coverage(X, Y) -> sixteenths; ramp None-safe: a Ramp or a Color."""
        left, top, right, bottom = box
        for Y in range(max(top, 0), min(bottom, self.height - 1) + 1):
            for X in range(max(left, 0), min(right, self.width - 1) + 1):
                if not self.visible(X, Y):
                    continue
                count = clamp(coverage(X, Y), 0, 16)
                if count <= 0:
                    continue
                color = ramp.at(X, Y) if isinstance(ramp, Ramp) else ramp
                if not color.is_set or color.alpha <= 0:
                    continue
                self.blend(X, Y, color, color.alpha * (count / 16))

    # -- shapes ----------------------------------------------------------

    @staticmethod
    def opaque_color(paint, fallback):
        if paint.is_gradient:
            return None
        color = paint.color if paint.color.is_set else fallback
        return color if color.is_set and color.alpha >= 0.999 else None

    def fill_rect(self, paint, fallback, x, y, w, h):
        if w <= 0 or h <= 0:
            return
        color = self.opaque_color(paint, fallback)
        if color is not None:
            self.fill_opaque(color, x, y, w, h)
            return
        self.rasterize(Ramp(paint, fallback), (x, y, x + w - 1, y + h - 1), lambda X, Y: 16)

    def fill_round_rect(self, paint, fallback, x, y, w, h, radius):
        if w <= 0 or h <= 0:
            return
        if radius <= 0:
            self.fill_rect(paint, fallback, x, y, w, h)
            return
        r = min(radius, min(w, h) // 2)

        def coverage(X, Y):
            return hits(X, Y, lambda sx, sy: round_rect_hit(sx, sy, x, y, w, h, r))

        color = self.opaque_color(paint, fallback)
        if color is not None:
            if w - 2 * r > 0:
                self.fill_opaque(color, x + r, y, w - 2 * r, h)
            if h - 2 * r > 0:
                self.fill_opaque(color, x, y + r, w, h - 2 * r)
            if r > 0:
                for (a, b) in ((x, y), (x + w - r, y), (x, y + h - r), (x + w - r, y + h - r)):
                    self.rasterize(color, (a, b, a + r - 1, b + r - 1), coverage)
            return
        self.rasterize(Ramp(paint, fallback), (x, y, x + w - 1, y + h - 1), coverage)

    def stroke_round_rect(self, paint, fallback, x, y, w, h, radius, line_width):
        if w <= 0 or h <= 0:
            return
        lw = max(line_width, 1)
        box = (x, y, x + w - 1, y + h - 1)
        if radius <= 0:
            def rect_coverage(X, Y):
                return hits(X, Y, lambda sx, sy: (x <= sx < x + w and y <= sy < y + h) and not (
                    x + lw <= sx < x + w - lw and y + lw <= sy < y + h - lw))
            self.rasterize(Ramp(paint, fallback), box, rect_coverage)
            return
        r = min(radius, min(w, h) // 2)

        def coverage(X, Y):
            outer = hits(X, Y, lambda sx, sy: round_rect_hit(sx, sy, x, y, w, h, r))
            if outer <= 0:
                return 0
            inner = hits(X, Y, lambda sx, sy: round_rect_hit(sx, sy, x + lw, y + lw, w - 2 * lw, h - 2 * lw,
                                                               r - lw))
            return outer - inner

        color = self.opaque_color(paint, fallback)
        if lw <= r and color is not None:
            if w - 2 * r > 0:
                self.fill_opaque(color, x + r, y, w - 2 * r, lw)
                self.fill_opaque(color, x + r, y + h - lw, w - 2 * r, lw)
            if h - 2 * r > 0:
                self.fill_opaque(color, x, y + r, lw, h - 2 * r)
                self.fill_opaque(color, x + w - lw, y + r, lw, h - 2 * r)
            for (a, b) in ((x, y), (x + w - r, y), (x, y + h - r), (x + w - r, y + h - r)):
                self.rasterize(color, (a, b, a + r - 1, b + r - 1), coverage)
            return
        self.rasterize(Ramp(paint, fallback), box, coverage)

    def fill_oval(self, paint, fallback, x, y, w, h):
        if w <= 0 or h <= 0:
            return
        self.rasterize(Ramp(paint, fallback), (x, y, x + w - 1, y + h - 1),
                       lambda X, Y: hits(X, Y, lambda sx, sy: in_oval(sx, sy, x, y, w, h)))

    def stroke_oval(self, paint, fallback, x, y, w, h, line_width):
        if w <= 0 or h <= 0:
            return
        lw = max(line_width, 1)
        self.rasterize(Ramp(paint, fallback), (x, y, x + w - 1, y + h - 1),
                       lambda X, Y: hits(X, Y, lambda sx, sy: in_oval(sx, sy, x, y, w, h) and not in_oval(
                           sx, sy, x + lw, y + lw, w - 2 * lw, h - 2 * lw)))

    def line(self, paint, fallback, x1, y1, x2, y2, line_width):
        w = max(line_width, 1)
        half = max(float(w), 1.0) / 2
        box = (min(x1, x2) - w - 1, min(y1, y2) - w - 1, max(x1, x2) + w + 1, max(y1, y2) + w + 1)
        self.rasterize(Ramp(paint, fallback), box,
                       lambda X, Y: hits(X, Y, lambda sx, sy: segment_distance(sx, sy, x1, y1, x2, y2) <= half))

    def line_f(self, paint, fallback, x1, y1, x2, y2, line_width):
        """A line between real end points, as SVG lines are drawn."""
        w = 1.0 if math.isnan(line_width) else max(line_width, 1.0)
        box = (int(math.floor(min(x1, x2) - w - 1)), int(math.floor(min(y1, y2) - w - 1)),
               int(math.ceil(max(x1, x2) + w + 1)), int(math.ceil(max(y1, y2) + w + 1)))
        half = w / 2
        self.rasterize(Ramp(paint, fallback), box,
                       lambda X, Y: hits(X, Y, lambda sx, sy: segment_distance(sx, sy, x1, y1, x2, y2) <= half))

    def polygon(self, paint, fallback, points):
        if len(points) < 6 or len(points) % 2:
            return
        xs, ys = points[0::2], points[1::2]
        self.rasterize(Ramp(paint, fallback), (min(xs), min(ys), max(xs), max(ys)),
                       lambda X, Y: hits(X, Y, lambda sx, sy: in_polygon(sx, sy, points)))

    def path(self, paint, fallback, counts, points):
        if len(points) < 6 or len(points) % 2:
            return
        xs, ys = points[0::2], points[1::2]
        box = (math.floor(min(xs)), math.floor(min(ys)), math.floor(max(xs)), math.floor(max(ys)))
        self.rasterize(Ramp(paint, fallback), box,
                       lambda X, Y: hits(X, Y, lambda sx, sy: in_rings(sx, sy, points, counts)))

    def polyline(self, paint, fallback, points, closed, line_width):
        if len(points) < 4 or len(points) % 2:
            return
        w = 1.0 if math.isnan(line_width) else max(line_width, 1.0)
        m = w + 1
        xs, ys = points[0::2], points[1::2]
        box = (int(math.floor(min(xs) - m)), int(math.floor(min(ys) - m)), int(math.ceil(max(xs) + m)),
               int(math.ceil(max(ys) + m)))
        count = len(points) // 2
        segments = [(points[2 * i], points[2 * i + 1], points[2 * i + 2], points[2 * i + 3]) for i in range(count - 1)]
        if closed and count >= 3:
            segments.append((points[-2], points[-1], points[0], points[1]))
        half = max(w, 1.0) / 2
        self.rasterize(Ramp(paint, fallback), box, lambda X, Y: hits(
            X, Y, lambda sx, sy: any(segment_distance(sx, sy, *s) <= half for s in segments)))

    def image(self, image_width, image_height, rgba, x, y, w, h, sx, sy, sw, sh):
        """A straight-alpha RGBA image, premultiplied and blended source-over."""
        if image_width < 1 or image_height < 1 or len(rgba) < image_width * image_height * 4:
            return
        dw = w if w > 0 else image_width
        dh = h if h > 0 else image_height
        sx = clamp(sx, 0, image_width - 1)
        sy = clamp(sy, 0, image_height - 1)
        sw = clamp(sw if sw > 0 else image_width - sx, 1, image_width - sx)
        sh = clamp(sh if sh > 0 else image_height - sy, 1, image_height - sy)
        for row in range(dh):
            Y = y + row
            source_y = sy + (2 * row + 1) * sh // (2 * dh)
            for column in range(dw):
                X = x + column
                if not self.visible(X, Y):
                    continue
                source_x = sx + (2 * column + 1) * sw // (2 * dw)
                at = (source_y * image_width + source_x) * 4
                red, green, blue, alpha = rgba[at:at + 4]
                source = ((blue * alpha + 127) // 255, (green * alpha + 127) // 255, (red * alpha + 127) // 255,
                          alpha)
                out = (Y * self.width + X) * 4
                keep = 255 - alpha
                for channel in range(4):
                    self.pixels[out + channel] = min(255, source[channel] + (self.pixels[out + channel] * keep + 127)
                                                     // 255)

    def blend_mask(self, x, y, w, h, mask, color):
        """An 8-bit coverage mask (w * h bytes) in an opaque colour."""
        for row in range(h):
            for column in range(w):
                c = mask[row * w + column]
                X, Y = x + column, y + row
                if c == 0 or not self.visible(X, Y):
                    continue
                at = (Y * self.width + X) * 4
                for channel, source in enumerate((color.blue, color.green, color.red)):
                    self.pixels[at + channel] = (self.pixels[at + channel] * (255 - c) + source * c + 127) // 255
                self.pixels[at + 3] = 255

    # -- output ----------------------------------------------------------

    def bmp(self):
        n = len(self.pixels)
        header = b"BM" + struct.pack("<IHHIIiiHHIIiiII", n + 54, 0, 0, 54, 40, self.width, -self.height, 1, 32, 0, n,
                                     2835, 2835, 0, 0)
        return header + bytes(self.pixels)


def polygon_mask_contains(points, x, y):
    """A pixel of a convex polygon region: on the centre line of its row,
    its centre from the left crossing of the edges up to, not including,
    the right one (an edge holds its upper end, not its lower one)."""
    px, py = x + 0.5, y + 0.5
    count = len(points) // 2
    crossings = []
    for i in range(count):
        j = (i - 1) % count
        xi, yi, xj, yj = points[2 * i], points[2 * i + 1], points[2 * j], points[2 * j + 1]
        if (yi > py) != (yj > py):
            crossings.append((xj - xi) * (py - yi) / (yj - yi) + xi)
    return bool(crossings) and min(crossings) <= px < max(crossings)


def mask_contains(mask, x, y):
    """A pixel of the rounded region (left, top, right, bottom, ew, eh): its
    centre inside the shape [left, right - 1) x [top, bottom - 1) whose
    corner ellipses have radii min(ew, w) / 2 and min(eh, h) / 2; or of a
    polygon region ("polygon", points)."""
    if mask[0] == "polygon":
        return polygon_mask_contains(mask[1], x, y)
    left, top, right, bottom, ew, eh = mask
    w = right - 1 - left
    h = bottom - 1 - top
    px, py = x + 0.5, y + 0.5
    if not (left < px < left + w and top < py < top + h):
        return False
    if w <= 0 or h <= 0 or ew <= 0 or eh <= 0:
        return True
    rx, ry = min(ew, w) / 2.0, min(eh, h) / 2.0
    if px < left + rx:
        cx = left + rx
    elif px > left + w - rx:
        cx = left + w - rx
    else:
        return True
    if py < top + ry:
        cy = top + ry
    elif py > top + h - ry:
        cy = top + h - ry
    else:
        return True
    dx = (px - cx) / rx
    dy = (py - cy) / ry
    return dx * dx + dy * dy <= 1.0


# ---------------------------------------------------------------------------
# The command language


def run_script(text):
    canvas = None
    for raw in text.splitlines():
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        fields = [field.strip() for field in line.split("|")]
        op = fields[0]
        numbers = fields[1].split() if len(fields) > 1 else []
        ints = lambda: [int(value) for value in numbers]
        paint = parse_paint(fields[2]) if len(fields) > 2 else Paint()
        fallback = parse_color(fields[3]) if len(fields) > 3 else Color()
        if op == "size":
            canvas = Canvas(*ints())
        elif op == "clear":
            canvas.fill_opaque(parse_color(fields[1]), 0, 0, canvas.width, canvas.height)
        elif op == "fillRect":
            canvas.fill_rect(paint, fallback, *ints())
        elif op == "fillRoundRect":
            canvas.fill_round_rect(paint, fallback, *ints())
        elif op == "strokeRoundRect":
            canvas.stroke_round_rect(paint, fallback, *ints())
        elif op == "fillOval":
            canvas.fill_oval(paint, fallback, *ints())
        elif op == "strokeOval":
            canvas.stroke_oval(paint, fallback, *ints())
        elif op == "line":
            canvas.line(paint, fallback, *ints())
        elif op == "lineF":
            canvas.line_f(paint, fallback, *(float(value) for value in numbers))
        elif op == "polygon":
            canvas.polygon(paint, fallback, ints())
        elif op == "polyline":
            values = [float(value) for value in numbers]
            canvas.polyline(paint, fallback, values[2:], values[0] != 0, values[1])
        elif op == "path":
            values = [float(value) for value in numbers]
            k = int(values[0])
            canvas.path(paint, fallback, [int(v) for v in values[1:1 + k]], values[1 + k:])
        elif op == "clipPolygon":
            canvas.clip_polygon([float(value) for value in numbers])
        elif op == "image":
            iw, ih = (int(value) for value in fields[2].split())
            canvas.image(iw, ih, bytes.fromhex(fields[3]), *ints())
        elif op == "clipRect":
            canvas.clip_rect(*ints())
        elif op == "clipRoundRect":
            canvas.clip_round_rect(*ints())
        elif op == "clipRects":
            values = ints()
            canvas.clip_rects([tuple(values[i:i + 4]) for i in range(0, len(values) - 3, 4)])
        elif op == "resetClip":
            canvas.reset_clip()
        elif op == "save":
            canvas.save()
        elif op == "restore":
            canvas.restore(ints()[0])
        else:
            raise ValueError("unknown command: " + op)
    return canvas


def main(arguments):
    if len(arguments) < 2 or len(arguments) % 2:
        sys.stderr.write("usage: raster_model.py SCRIPT OUT.bmp [SCRIPT OUT.bmp ...]\n")
        return 2
    for script, out in zip(arguments[0::2], arguments[1::2]):
        with open(script, encoding="utf-8") as handle:
            canvas = run_script(handle.read())
        with open(out, "wb") as handle:
            handle.write(canvas.bmp())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
