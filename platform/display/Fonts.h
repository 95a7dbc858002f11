// Fonts for the GUI: a family, a pixel size, a weight and a slant are matched
// through fontconfig (with the aliases of FontAliases.conf applied on top of
// the machine's configuration) and opened with FreeType. A font measures
// UTF-8 text as the sum of its hinted advances (no kerning) and renders it as
// greyscale coverage, glyph by glyph.
//
// The FreeType library is one per process; opening and closing faces is
// serialised by its lock. A font itself is not locked: it is used by one
// thread at a time (a window's fonts by the thread that paints it, the
// measuring fonts by the thread that made them).
#pragma once

#include "platform/display/DisplayTypes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::platform::display {

// The font that fontconfig matches best for the request, at that pixel size
// (a fractional size is kept); when FreeType refuses the matched file, the
// best match of the default family instead. Null when no face can be opened
// at all (no font installed, FreeType unavailable).
FontHandle createFont(const std::string &family, double pixelSize, bool bold, bool italic);

// Closes the face; nothing for null.
void destroyFont(FontHandle font);

// The metrics of the font's size; all zero for null.
TextMetrics fontMetrics(FontHandle font);

// The width in pixels of the text set in the font: the sum of the hinted
// advances of its characters. False for a null font. Text that is not valid
// UTF-8 is read byte by byte as Latin-1 characters.
bool measureTextWidth(FontHandle font, std::string_view utf8, std::int32_t &width);

// One glyph's coverage: `width` x `height` bytes of 0..255, rows `pitch`
// bytes apart, whose top-left pixel lies at (`left`, `top`).
struct GlyphCoverage {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t pitch = 0;
  const std::uint8_t *rows = nullptr;
};

// Renders the text with its baseline starting at (x, baselineY), greyscale
// anti-aliased, handing each glyph with ink to `sink` in order. The pen
// advances by the same hinted advances that measureTextWidth sums.
void renderText(FontHandle font, std::string_view utf8, std::int32_t x, std::int32_t baselineY,
                const std::function<void(const GlyphCoverage &)> &sink);

// The file and face index the font was opened from (for tests and reports).
std::string fontFilePath(FontHandle font);
std::int32_t fontFaceIndex(FontHandle font);

// Every family name of every font fontconfig lists (FC_FAMILY of each font,
// all its names), in fontconfig's order, repetitions included. Empty when
// fontconfig cannot be initialised.
std::vector<std::string> listFontFamilyNames();

// The code points of UTF-8 text; invalid text is read as Latin-1, byte by
// byte.
std::vector<char32_t> decodeTextCodePoints(std::string_view utf8);

} // namespace zolv::platform::display
