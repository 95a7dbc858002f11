#include "platform/display/Fonts.h"

#include "compiler/base/Utf8.h"
#include "platform/display/FontFunctions.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace zolv::platform::display {

namespace {

// The rules of FontAliases.conf, embedded at build time.
constexpr const char *fontAliasRules =
#include "FontAliases.inc"
    ;

// The family asked for when FreeType refuses the file matched for a font.
constexpr const char *defaultFontFamily = "Segoe UI";

// The process's FreeType library and fontconfig configuration, made on first
// use and kept until exit. `lock` serialises the calls that FreeType and
// fontconfig do not allow at once on one library or configuration: opening
// and closing faces, matching and listing.
struct FontEnvironment {
  std::mutex lock;
  FT_Library library = nullptr;
  FcConfig *config = nullptr;
};

FontEnvironment &fontEnvironment() {
  static FontEnvironment *environment = [] {
    auto *made = new FontEnvironment();
    // The libraries are loaded now, not with the process: without them no
    // font opens and no family is listed.
    std::string unavailable;
    if (!loadFontFunctions(unavailable)) return made;
    if (fontFunctions().FT_Init_FreeType(&made->library) != 0) made->library = nullptr;
    if (FcConfig *config = fontFunctions().FcInitLoadConfig()) {
      // The aliases go on top of whatever configuration is in force
      // (FONTCONFIG_FILE or the machine's); a rule file that does not parse
      // leaves the configuration as it was.
      fontFunctions().FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8 *>(fontAliasRules), FcFalse);
      if (fontFunctions().FcConfigBuildFonts(config)) {
        made->config = config;
      } else {
        fontFunctions().FcConfigDestroy(config);
      }
    }
    return made;
  }();
  return *environment;
}

// The file and face index fontconfig matches best for the request; empty
// when nothing matches. Called with the environment's lock held.
bool matchFontFile(FontEnvironment &environment, const std::string &family, double pixelSize, bool bold, bool italic,
                   std::string &file, int &index) {
  if (environment.config == nullptr) return false;
  FcPattern *pattern = fontFunctions().FcPatternCreate();
  if (pattern == nullptr) return false;
  fontFunctions().FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family.c_str()));
  fontFunctions().FcPatternAddDouble(pattern, FC_PIXEL_SIZE, pixelSize);
  fontFunctions().FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  fontFunctions().FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  fontFunctions().FcConfigSubstitute(environment.config, pattern, FcMatchPattern);
  fontFunctions().FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern *match = fontFunctions().FcFontMatch(environment.config, pattern, &result);
  fontFunctions().FcPatternDestroy(pattern);
  if (match == nullptr) return false;
  FcChar8 *path = nullptr;
  bool found = fontFunctions().FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path != nullptr;
  if (found) {
    file = reinterpret_cast<const char *>(path);
    int faceIndex = 0;
    if (fontFunctions().FcPatternGetInteger(match, FC_INDEX, 0, &faceIndex) != FcResultMatch) faceIndex = 0;
    index = faceIndex;
  }
  fontFunctions().FcPatternDestroy(match);
  return found;
}

// Sets the face to the pixel size: whole sizes as pixel sizes, others in
// 26.6 points at 72 dots per inch, which is the same request.
bool setFaceSize(FT_Face face, double pixelSize) {
  double rounded = std::round(pixelSize);
  if (rounded == pixelSize && rounded >= 1 && rounded <= 65535) {
    return fontFunctions().FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(rounded)) == 0;
  }
  auto size = static_cast<FT_F26Dot6>(std::lround(pixelSize * 64.0));
  if (size < 1) size = 1;
  return fontFunctions().FT_Set_Char_Size(face, 0, size, 72, 72) == 0;
}

// Opens the file's face at the size; null when FreeType refuses it. Called
// with the environment's lock held.
FT_Face openFace(FontEnvironment &environment, const std::string &file, int index, double pixelSize) {
  if (environment.library == nullptr) return nullptr;
  FT_Face face = nullptr;
  if (fontFunctions().FT_New_Face(environment.library, file.c_str(), index, &face) != 0) return nullptr;
  if (!setFaceSize(face, pixelSize)) {
    fontFunctions().FT_Done_Face(face);
    return nullptr;
  }
  return face;
}

// The hinted advance of the glyph loaded last, in whole pixels.
std::int32_t loadedAdvance(FT_Face face) { return static_cast<std::int32_t>((face->glyph->advance.x + 32) >> 6); }

} // namespace

// A glyph as measuring and rendering use it: its hinted advance and, once
// rendered, its greyscale coverage (rows `width` bytes apart).
struct CachedGlyph {
  bool loaded = false;
  bool rendered = false;
  std::int32_t advance = 0;
  std::int32_t bitmapLeft = 0;
  std::int32_t bitmapTop = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> coverage;
};

// Glyphs kept a font before its cache starts again.
constexpr std::size_t mostCachedGlyphs = 4096;

struct NativeFont {
  FT_Face face = nullptr;
  std::string file;
  int index = 0;
  TextMetrics metrics;
  // By glyph index: FreeType's hinting and rendering run once a glyph.
  std::unordered_map<FT_UInt, CachedGlyph> glyphs;
};

namespace {

// The glyph's advance (loaded false when FreeType cannot load it) and, with
// `render`, its coverage.
const CachedGlyph &cachedGlyph(NativeFont &font, FT_UInt index, bool render) {
  if (font.glyphs.size() >= mostCachedGlyphs && font.glyphs.find(index) == font.glyphs.end()) font.glyphs.clear();
  CachedGlyph &glyph = font.glyphs[index];
  if (glyph.rendered || (glyph.loaded && !render)) return glyph;
  FT_Face face = font.face;
  if (fontFunctions().FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0) {
    glyph = CachedGlyph{};
    glyph.rendered = true;  // nothing to draw, and no advance
    return glyph;
  }
  glyph.loaded = true;
  glyph.advance = loadedAdvance(face);
  if (!render) return glyph;
  glyph.rendered = true;
  FT_GlyphSlot slot = face->glyph;
  if (fontFunctions().FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0 || slot->bitmap.width == 0 || slot->bitmap.rows == 0)
    return glyph;
  const FT_Bitmap &bitmap = slot->bitmap;
  const bool gray = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bitmap.num_grays == 256;
  // Bitmap strikes: one bit a pixel, widened to full coverage.
  if (!gray && bitmap.pixel_mode != FT_PIXEL_MODE_MONO) return glyph;
  glyph.bitmapLeft = slot->bitmap_left;
  glyph.bitmapTop = slot->bitmap_top;
  glyph.width = static_cast<std::int32_t>(bitmap.width);
  glyph.height = static_cast<std::int32_t>(bitmap.rows);
  glyph.coverage.assign(static_cast<std::size_t>(bitmap.width) * bitmap.rows, 0);
  for (unsigned row = 0; row < bitmap.rows; ++row) {
    const unsigned char *source = bitmap.pitch >= 0
                                      ? bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch
                                      : bitmap.buffer - static_cast<std::ptrdiff_t>(bitmap.pitch) * (bitmap.rows - 1 - row);
    std::uint8_t *target = glyph.coverage.data() + static_cast<std::size_t>(row) * bitmap.width;
    if (gray) {
      std::memcpy(target, source, bitmap.width);
    } else {
      for (unsigned column = 0; column < bitmap.width; ++column) {
        if (source[column >> 3] & (0x80 >> (column & 7))) target[column] = 255;
      }
    }
  }
  return glyph;
}

} // namespace

std::vector<char32_t> decodeTextCodePoints(std::string_view text) {
  std::vector<char32_t> points;
  points.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const utf8::Character character = utf8::decodeAt(text, at);
    if (!character.wellFormed) {
      points.clear();
      for (const char byte : text) points.push_back(static_cast<unsigned char>(byte));
      return points;
    }
    points.push_back(character.codePoint);
    at += character.length;
  }
  return points;
}

FontHandle createFont(const std::string &family, double pixelSize, bool bold, bool italic) {
  if (!(pixelSize > 0) || !std::isfinite(pixelSize)) pixelSize = 13;
  FontEnvironment &environment = fontEnvironment();
  std::lock_guard<std::mutex> guard(environment.lock);
  std::string file;
  int index = 0;
  FT_Face face = nullptr;
  if (matchFontFile(environment, family, pixelSize, bold, italic, file, index)) {
    face = openFace(environment, file, index, pixelSize);
  }
  if (face == nullptr && matchFontFile(environment, defaultFontFamily, pixelSize, bold, italic, file, index)) {
    face = openFace(environment, file, index, pixelSize);
  }
  if (face == nullptr) return nullptr;

  auto *font = new NativeFont();
  font->face = face;
  font->file = file;
  font->index = index;
  const FT_Size_Metrics &size = face->size->metrics;
  TextMetrics &metrics = font->metrics;
  metrics.ascent = static_cast<std::int32_t>(size.ascender >> 6);
  metrics.descent = static_cast<std::int32_t>(-(size.descender >> 6));
  metrics.height = metrics.ascent + metrics.descent;
  std::int32_t lineHeight = static_cast<std::int32_t>(size.height >> 6);
  metrics.externalLeading = lineHeight > metrics.height ? lineHeight - metrics.height : 0;
  std::int32_t em = static_cast<std::int32_t>(std::lround(pixelSize));
  metrics.internalLeading = metrics.height > em ? metrics.height - em : 0;
  metrics.maxCharWidth = static_cast<std::int32_t>(size.max_advance >> 6);
  FT_UInt x = fontFunctions().FT_Get_Char_Index(face, 'x');
  if (x != 0 && fontFunctions().FT_Load_Glyph(face, x, FT_LOAD_DEFAULT) == 0) metrics.averageCharWidth = loadedAdvance(face);
  return font;
}

void destroyFont(FontHandle font) {
  if (font == nullptr) return;
  FontEnvironment &environment = fontEnvironment();
  {
    std::lock_guard<std::mutex> guard(environment.lock);
    fontFunctions().FT_Done_Face(font->face);
  }
  delete font;
}

TextMetrics fontMetrics(FontHandle font) { return font == nullptr ? TextMetrics{} : font->metrics; }

bool measureTextWidth(FontHandle font, std::string_view utf8, std::int32_t &width) {
  width = 0;
  if (font == nullptr) return false;
  FT_Face face = font->face;
  std::int64_t sum = 0;
  for (char32_t point : decodeTextCodePoints(utf8)) {
    const CachedGlyph &glyph = cachedGlyph(*font, fontFunctions().FT_Get_Char_Index(face, point), false);
    if (glyph.loaded) sum += glyph.advance;
  }
  width = sum > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(sum);
  return true;
}

void renderText(FontHandle font, std::string_view utf8, std::int32_t x, std::int32_t baselineY,
                const std::function<void(const GlyphCoverage &)> &sink) {
  if (font == nullptr) return;
  FT_Face face = font->face;
  std::int64_t pen = x;
  for (char32_t point : decodeTextCodePoints(utf8)) {
    const CachedGlyph &glyph = cachedGlyph(*font, fontFunctions().FT_Get_Char_Index(face, point), true);
    if (!glyph.loaded) continue;
    if (!glyph.coverage.empty()) {
      GlyphCoverage coverage;
      coverage.left = static_cast<std::int32_t>(pen + glyph.bitmapLeft);
      coverage.top = baselineY - glyph.bitmapTop;
      coverage.width = glyph.width;
      coverage.height = glyph.height;
      coverage.pitch = glyph.width;
      coverage.rows = glyph.coverage.data();
      sink(coverage);
    }
    pen += glyph.advance;
  }
}

std::string fontFilePath(FontHandle font) { return font == nullptr ? std::string() : font->file; }

std::int32_t fontFaceIndex(FontHandle font) { return font == nullptr ? 0 : font->index; }

std::vector<std::string> listFontFamilyNames() {
  std::vector<std::string> names;
  FontEnvironment &environment = fontEnvironment();
  std::lock_guard<std::mutex> guard(environment.lock);
  if (environment.config == nullptr) return names;
  FcPattern *pattern = fontFunctions().FcPatternCreate();
  FcObjectSet *objects = fontFunctions().FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet *fonts = pattern && objects ? fontFunctions().FcFontList(environment.config, pattern, objects) : nullptr;
  if (fonts != nullptr) {
    for (int i = 0; i < fonts->nfont; ++i) {
      FcChar8 *family = nullptr;
      for (int n = 0; fontFunctions().FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &family) == FcResultMatch; ++n) {
        names.emplace_back(family == nullptr ? "" : reinterpret_cast<const char *>(family));
      }
    }
    fontFunctions().FcFontSetDestroy(fonts);
  }
  if (objects != nullptr) fontFunctions().FcObjectSetDestroy(objects);
  if (pattern != nullptr) fontFunctions().FcPatternDestroy(pattern);
  return names;
}

} // namespace zolv::platform::display
