"""Writes image files for the image loader's tests into a folder, with what
loading each must give, decoded by PIL (or, for BMP alpha rules PIL does not
follow, computed from the bytes written here).

usage: image_fixtures.py FOLDER

FOLDER/manifest.txt holds one line per file, tab-separated:
  NAME  pixels  TOLERANCE   (FOLDER/NAME.rgba: width, height as 4-byte
                             little-endian numbers, then the RGBA rows)
  NAME  error   MESSAGE     (loading fails with MESSAGE + the file's path,
                             or with MESSAGE's "{path}" replaced by it)
"""
import io
import struct
import sys
import zlib
from pathlib import Path

from PIL import Image

folder = Path(sys.argv[1])
folder.mkdir(parents=True, exist_ok=True)
manifest = []


def pixels_of(name, width, height, rgba, tolerance=0):
    (folder / (name + ".rgba")).write_bytes(struct.pack("<II", width, height) + bytes(rgba))
    manifest.append(f"{name}\tpixels\t{tolerance}")


def expect_pil(name, data, tolerance=0):
    (folder / name).write_bytes(data)
    image = Image.open(io.BytesIO(data)).convert("RGBA")
    pixels_of(name, image.width, image.height, image.tobytes(), tolerance)


def expect_error(name, data, message):
    (folder / name).write_bytes(data)
    manifest.append(f"{name}\terror\t{message}")


def expect_no_image(name, data):
    """A file PIL does not take for an image either: it is named for what it
    is not, whatever its name says."""
    (folder / name).write_bytes(data)
    try:
        Image.open(io.BytesIO(data))
    except Exception:
        manifest.append(f"{name}\terror\t{{path}} is not a PNG, JPEG or BMP image")
        return
    raise SystemExit(f"PIL reads {name} as an image")


def pil_bytes(image, fmt, **options):
    out = io.BytesIO()
    image.save(out, fmt, **options)
    return out.getvalue()


def gradient(width, height, mode="RGB"):
    image = Image.new("RGB", (width, height))
    image.putdata([((x * 37 + y * 11) % 256, (x * 5 + y * 53) % 256, (x * y * 7 + 90) % 256)
                   for y in range(height) for x in range(width)])
    return image.convert(mode) if mode != "RGB" else image


def png_chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff)


def png_file(width, height, depth, colour, rows_or_passes, interlace=0, extra=b""):
    header = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + extra +
            png_chunk(b"IDAT", zlib.compress(rows_or_passes)) + png_chunk(b"IEND", b""))


# PNG: palette with a transparent entry, grey with alpha, grey, RGBA.
palette = gradient(7, 5).quantize(16)
expect_pil("palette.png", pil_bytes(palette, "PNG", transparency=3))
expect_pil("grey-alpha.png", pil_bytes(gradient(6, 4, "LA"), "PNG"))
expect_pil("grey.png", pil_bytes(gradient(5, 3, "L"), "PNG"))
expect_pil("grey-1bit.png", pil_bytes(gradient(9, 3, "1"), "PNG"))
expect_pil("rgba.png", pil_bytes(gradient(4, 4, "RGBA"), "PNG"))

# 16-bit RGB: high and low bytes differ in every sample.
w16, h16 = 3, 2
raw16 = b"".join(b"\x00" + b"".join(struct.pack(">HHH", (x * 20000 + y * 7) % 65536, 65535 - x * 300, y * 4097 + 255)
                                    for x in range(w16)) for y in range(h16))
expect_pil("rgb16.png", png_file(w16, h16, 16, 2, raw16))

# Adam7-interlaced RGB: seven passes, each row with filter 0.
wi, hi = 11, 9
source = [[((x * 23) % 256, (y * 29) % 256, (x + y) * 9 % 256) for x in range(wi)] for y in range(hi)]
passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
data = b""
for x0, y0, dx, dy in passes:
    for y in range(y0, hi, dy):
        row = [source[y][x] for x in range(x0, wi, dx)]
        if row:
            data += b"\x00" + bytes(v for pixel in row for v in pixel)
expect_pil("interlaced.png", png_file(wi, hi, 8, 2, data, interlace=1))

# JPEG: baseline RGB, progressive, CMYK (stored inverted with an Adobe
# marker, as PIL writes it).
expect_pil("rgb.jpg", pil_bytes(gradient(16, 8), "JPEG", quality=95), 2)
expect_pil("progressive.jpg", pil_bytes(gradient(19, 13), "JPEG", quality=90, progressive=True), 2)
expect_pil("cmyk.jpg", pil_bytes(gradient(8, 8, "CMYK"), "JPEG", quality=95), 2)

# BMP written by PIL: 24-bit, 8-bit palette, 8-bit grey; width 1 (stride 4)
# and width 5 at 8 bits (stride 8).
expect_pil("rgb24.bmp", pil_bytes(gradient(7, 3), "BMP"))
expect_pil("width1.bmp", pil_bytes(gradient(1, 3), "BMP"))
expect_pil("palette8.bmp", pil_bytes(gradient(5, 4).quantize(12), "BMP"))
expect_pil("grey8.bmp", pil_bytes(gradient(6, 2, "L"), "BMP"))


def bmp(width, height, bits, pixel_rows, palette=b"", compression=0, header_size=40, planes=1, offset=None):
    header = struct.pack("<IiiHHIIiiII", header_size, width, height, planes, bits, compression, 0, 2835, 2835, 0, 0)
    header += b"\x00" * (header_size - 40)
    if offset is None:
        offset = 14 + header_size + len(palette)
    body = header + palette + pixel_rows
    return b"BM" + struct.pack("<IHHI", 14 + len(body), 0, 0, offset) + body


def rows_of(stored, stride):
    return b"".join(row + b"\x00" * (stride - len(row)) for row in stored)


# 24-bit top-down (negative height): rows as stored.
top = [bytes(b for x in range(2) for b in (x * 40, y * 60, 200 + x)) for y in range(3)]
expect_pil("topdown24.bmp", bmp(2, -3, 24, rows_of(top, 8)))

# 32-bit: all alpha 0 decodes opaque; one alpha of 1 keeps the stored values.
bgra = [bytes(b for x in range(3) for b in (x * 50, y * 80, 30 + x, 0)) for y in range(2)]
def rgba_of(rows, width, height, bottom_up, opaque):
    order = list(reversed(rows)) if bottom_up else rows
    out = b""
    for row in order:
        for x in range(width):
            b, g, r, a = row[4 * x:4 * x + 4]
            out += bytes([r, g, b, 255 if opaque else a])
    return out
(folder / "alpha0.bmp").write_bytes(bmp(3, 2, 32, rows_of(bgra, 12)))
pixels_of("alpha0.bmp", 3, 2, rgba_of(bgra, 3, 2, True, True))
bgra1 = [bgra[0], bgra[1][:7] + b"\x01" + bgra[1][8:]]
(folder / "alpha1.bmp").write_bytes(bmp(3, 2, 32, rows_of(bgra1, 12)))
pixels_of("alpha1.bmp", 3, 2, rgba_of(bgra1, 3, 2, True, False))

# A longer header (124 bytes): the palette follows it.
pal = b"".join(bytes([i * 60, 255 - i * 60, i * 20, 0]) for i in range(4))
v5 = bmp(4, 1, 8, rows_of([bytes([3, 2, 1, 0])], 4), pal, header_size=124)
(folder / "v5.bmp").write_bytes(v5)
pixels_of("v5.bmp", 4, 1, b"".join(bytes([pal[4 * i + 2], pal[4 * i + 1], pal[4 * i], 255]) for i in [3, 2, 1, 0]))

# Refusals of the BMP reader and of the size limits.
row8 = rows_of([bytes([0, 1])], 4)
expect_error("short.bmp", b"BM" + b"\x00" * 40, "Invalid BMP image: ")
expect_no_image("random.bin", bytes((i * 97 + 13) % 256 for i in range(300)))
expect_no_image("x.png", b"A text file, not a picture.\n")
expect_no_image("notes.jpg", b"B")
expect_no_image("letter.bmp", b"Bm" + b"\x00" * 60)
expect_error("header39.bmp", bmp(1, 1, 24, b"\x00" * 4, header_size=40)[:14] + struct.pack("<I", 39) +
             bmp(1, 1, 24, b"\x00" * 4)[18:], "Unsupported BMP header: ")
expect_error("header-beyond.bmp", bmp(1, 1, 24, b"\x00" * 4)[:14] + struct.pack("<I", 4000) +
             bmp(1, 1, 24, b"\x00" * 4)[18:], "Unsupported BMP header: ")
expect_error("bitfields.bmp", bmp(1, 1, 32, b"\x00" * 4, compression=3), "Unsupported BMP layout: ")
expect_error("rle8.bmp", bmp(2, 1, 8, row8, pal, compression=1), "Unsupported BMP layout: ")
expect_error("height0.bmp", bmp(1, 0, 24, b"\x00" * 4), "Unsupported BMP layout: ")
expect_error("height-min.bmp", bmp(1, -2**31, 24, b"\x00" * 4), "Unsupported BMP layout: ")
expect_error("width0.bmp", bmp(0, 1, 24, b"\x00" * 4), "Unsupported BMP layout: ")
expect_error("planes2.bmp", bmp(1, 1, 24, b"\x00" * 4, planes=2), "Unsupported BMP layout: ")
expect_error("bits16.bmp", bmp(1, 1, 16, b"\x00" * 4), "Unsupported BMP bit depth: ")
expect_error("bits4.bmp", bmp(1, 1, 4, b"\x00" * 4, pal), "Unsupported BMP bit depth: ")
expect_error("truncated.bmp", bmp(3, 4, 24, b"\x00" * 40), "Truncated BMP pixel data: ")
expect_error("huge-offset.bmp", bmp(1, 1, 24, b"\x00" * 4, offset=0xffffffff), "Truncated BMP pixel data: ")
expect_error("no-palette.bmp", bmp(2, 1, 8, row8), "Missing BMP palette: ")
expect_error("index.bmp", bmp(2, 1, 8, rows_of([bytes([0, 4])], 4), pal), "Invalid BMP palette index: ")
expect_error("wide.bmp", bmp(16385, 1, 24, b""), "Invalid image dimensions: ")
expect_error("tall.bmp", bmp(1, -16385, 24, b""), "Invalid image dimensions: ")
expect_error("overflow.bmp", bmp(0x7fffffff, 1, 32, b""), "Invalid image dimensions: ")

# Refusals of the codecs: sizes beyond the limits, truncated or damaged data.
good_png = pil_bytes(gradient(20, 20), "PNG")
expect_error("wide.png", png_file(16385, 1, 8, 0, b"\x00" * 16386), "Invalid image dimensions: ")
expect_error("tall.png", png_file(16384, 16385, 8, 0, b""), "Invalid image dimensions: ")
expect_error("zero.png", png_file(0, 4, 8, 0, b""), "Invalid image dimensions: ")
expect_error("truncated.png", good_png[:len(good_png) // 2], "Cannot decode image: ")
expect_error("signature.png", good_png[:8], "Cannot decode image: ")
bad_crc = bytearray(good_png)
idat = bad_crc.find(b"IDAT")
bad_crc[idat + 4] ^= 0x55
expect_error("crc.png", bytes(bad_crc), "Cannot decode image: ")
# Far more compressed data than the rows need: only the rows are inflated.
expect_pil("bomb.png", png_file(4, 4, 8, 0, b"\x00" * (50 << 20)))
good_jpeg = pil_bytes(gradient(32, 32), "JPEG")
expect_error("truncated.jpg", good_jpeg[:len(good_jpeg) * 2 // 3], "Cannot decode image: ")
expect_error("header.jpg", good_jpeg[:30], "Cannot decode image: ")
sof = good_jpeg.find(b"\xff\xc0")
expect_error("wide.jpg", good_jpeg[:sof + 5] + struct.pack(">HH", 20000, 20000) + good_jpeg[sof + 9:],
             "Invalid image dimensions: ")

(folder / "manifest.txt").write_text("\n".join(manifest) + "\n")
