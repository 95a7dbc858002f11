"""An independent reading of fonts for the GUI tests: fontconfig's own tools
(fc-list, fc-match) say which families exist and which file a request
matches, and FreeType, called through ctypes, gives the advances and glyph
coverage of that file at that pixel size. Nothing here uses zolvw's code.
"""
import ctypes
import ctypes.util
import os
import subprocess

FT_LOAD_DEFAULT = 0
FT_RENDER_MODE_NORMAL = 0
FT_PIXEL_MODE_GRAY = 2


class FTGeneric(ctypes.Structure):
    _fields_ = [("data", ctypes.c_void_p), ("finalizer", ctypes.c_void_p)]


class FTVector(ctypes.Structure):
    _fields_ = [("x", ctypes.c_long), ("y", ctypes.c_long)]


class FTBBox(ctypes.Structure):
    _fields_ = [("xMin", ctypes.c_long), ("yMin", ctypes.c_long), ("xMax", ctypes.c_long), ("yMax", ctypes.c_long)]


class FTGlyphMetrics(ctypes.Structure):
    _fields_ = [(name, ctypes.c_long) for name in
                ("width", "height", "horiBearingX", "horiBearingY", "horiAdvance", "vertBearingX", "vertBearingY",
                 "vertAdvance")]


class FTBitmap(ctypes.Structure):
    _fields_ = [("rows", ctypes.c_uint), ("width", ctypes.c_uint), ("pitch", ctypes.c_int),
                ("buffer", ctypes.POINTER(ctypes.c_ubyte)), ("num_grays", ctypes.c_ushort),
                ("pixel_mode", ctypes.c_ubyte), ("palette_mode", ctypes.c_ubyte), ("palette", ctypes.c_void_p)]


class FTGlyphSlotRec(ctypes.Structure):
    _fields_ = [("library", ctypes.c_void_p), ("face", ctypes.c_void_p), ("next", ctypes.c_void_p),
                ("glyph_index", ctypes.c_uint), ("generic", FTGeneric), ("metrics", FTGlyphMetrics),
                ("linearHoriAdvance", ctypes.c_long), ("linearVertAdvance", ctypes.c_long), ("advance", FTVector),
                ("format", ctypes.c_int), ("bitmap", FTBitmap), ("bitmap_left", ctypes.c_int),
                ("bitmap_top", ctypes.c_int)]


class FTSizeMetrics(ctypes.Structure):
    _fields_ = [("x_ppem", ctypes.c_ushort), ("y_ppem", ctypes.c_ushort), ("x_scale", ctypes.c_long),
                ("y_scale", ctypes.c_long), ("ascender", ctypes.c_long), ("descender", ctypes.c_long),
                ("height", ctypes.c_long), ("max_advance", ctypes.c_long)]


class FTSizeRec(ctypes.Structure):
    _fields_ = [("face", ctypes.c_void_p), ("generic", FTGeneric), ("metrics", FTSizeMetrics)]


class FTFaceRec(ctypes.Structure):
    _fields_ = [("num_faces", ctypes.c_long), ("face_index", ctypes.c_long), ("face_flags", ctypes.c_long),
                ("style_flags", ctypes.c_long), ("num_glyphs", ctypes.c_long), ("family_name", ctypes.c_char_p),
                ("style_name", ctypes.c_char_p), ("num_fixed_sizes", ctypes.c_int),
                ("available_sizes", ctypes.c_void_p), ("num_charmaps", ctypes.c_int), ("charmaps", ctypes.c_void_p),
                ("generic", FTGeneric), ("bbox", FTBBox), ("units_per_EM", ctypes.c_ushort),
                ("ascender", ctypes.c_short), ("descender", ctypes.c_short), ("height", ctypes.c_short),
                ("max_advance_width", ctypes.c_short), ("max_advance_height", ctypes.c_short),
                ("underline_position", ctypes.c_short), ("underline_thickness", ctypes.c_short),
                ("glyph", ctypes.POINTER(FTGlyphSlotRec)), ("size", ctypes.POINTER(FTSizeRec))]


_freetype = ctypes.CDLL(ctypes.util.find_library("freetype") or "libfreetype.so.6")
_freetype.FT_New_Face.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_long,
                                  ctypes.POINTER(ctypes.POINTER(FTFaceRec))]
_freetype.FT_Set_Pixel_Sizes.argtypes = [ctypes.POINTER(FTFaceRec), ctypes.c_uint, ctypes.c_uint]
_freetype.FT_Get_Char_Index.argtypes = [ctypes.POINTER(FTFaceRec), ctypes.c_ulong]
_freetype.FT_Get_Char_Index.restype = ctypes.c_uint
_freetype.FT_Load_Glyph.argtypes = [ctypes.POINTER(FTFaceRec), ctypes.c_uint, ctypes.c_int32]
_freetype.FT_Render_Glyph.argtypes = [ctypes.POINTER(FTGlyphSlotRec), ctypes.c_int]
_freetype.FT_Done_Face.argtypes = [ctypes.POINTER(FTFaceRec)]

_library = ctypes.c_void_p()
if _freetype.FT_Init_FreeType(ctypes.byref(_library)) != 0:
    raise RuntimeError("FreeType does not initialise")


def font_families(env=None):
    """Every family name fc-list gives, one entry per name."""
    out = subprocess.run(["fc-list", ":", "family"], capture_output=True, text=True, env=env, check=True).stdout
    names = []
    for line in out.splitlines():
        names.extend(part for part in line.split(","))
    return names


def matched_file(family, pixel_size, bold=False, italic=False, env=None):
    """The file and face index fc-match gives for the request."""
    pattern = f"{family}:pixelsize={pixel_size}:weight={200 if bold else 80}:slant={100 if italic else 0}"
    out = subprocess.run(["fc-match", "-f", "%{file}\n%{index}", pattern], capture_output=True, text=True,
                         env=env, check=True).stdout
    path, index = out.split("\n")[:2]
    return path, int(index or 0)


class Face:
    """One face of a file at a whole pixel size."""

    def __init__(self, path, index, pixel_size):
        self.face = ctypes.POINTER(FTFaceRec)()
        if _freetype.FT_New_Face(_library, os.fsencode(path), index, ctypes.byref(self.face)) != 0:
            raise RuntimeError(f"FreeType refuses {path}")
        if _freetype.FT_Set_Pixel_Sizes(self.face, 0, pixel_size) != 0:
            raise RuntimeError(f"FreeType cannot size {path} at {pixel_size}")

    def close(self):
        _freetype.FT_Done_Face(self.face)

    def ascent(self):
        return self.face.contents.size.contents.metrics.ascender >> 6

    def _load(self, character):
        glyph = _freetype.FT_Get_Char_Index(self.face, ord(character))
        if _freetype.FT_Load_Glyph(self.face, glyph, FT_LOAD_DEFAULT) != 0:
            return None
        return self.face.contents.glyph.contents

    def advance(self, character):
        slot = self._load(character)
        return 0 if slot is None else round(slot.advance.x / 64)

    def width(self, text):
        """The sum of the hinted advances, in pixels."""
        return sum(self.advance(c) for c in text)

    def glyphs(self, text, x, baseline):
        """(left, top, rows of coverage bytes) of each inked glyph of the text."""
        pen = x
        for character in text:
            slot = self._load(character)
            if slot is None:
                continue
            advance = round(slot.advance.x / 64)
            if _freetype.FT_Render_Glyph(self.face.contents.glyph, FT_RENDER_MODE_NORMAL) == 0:
                bitmap = slot.bitmap
                if bitmap.width and bitmap.rows and bitmap.pixel_mode == FT_PIXEL_MODE_GRAY:
                    rows = [bytes(bitmap.buffer[r * bitmap.pitch + c] for c in range(bitmap.width))
                            for r in range(bitmap.rows)]
                    yield pen + slot.bitmap_left, baseline - slot.bitmap_top, rows
            pen += advance
