// Drawing one run of text for a window: one line of UTF-8 at a baseline
// point, in one font and one opaque colour, over whatever lies below. Glyphs
// are greyscale anti-aliased and blended under the Dc's clip; a colour's
// alpha plays no part in text.
#pragma once

#include "platform/display/DisplayTypes.h"
#include "runtime/lib/gui/paint/Colors.h"
#include "runtime/lib/gui/paint/Surface.h"

#include <cstdint>
#include <string_view>

namespace zolv::runtime::gui::windows {

struct GuiWindowState;

// The colour as 0x00BBGGRR when it is set, else the fallback.
gui::ColorRef colorRefOrFallback(const gui::RgbaColor &color, gui::ColorRef fallback);

// The window's cached metrics of a font (measured once per font and window).
platform::display::TextMetrics textMetricsFor(GuiWindowState &state, platform::display::FontHandle font);

// Draws the text with its baseline starting at (x, baselineY) in the
// window's font for `fontText` (its default font when empty). Nothing for a
// null Dc or an empty text.
void drawTextRun(GuiWindowState &state, gui::Dc *dc, gui::ColorRef color, std::int32_t x, std::int32_t baselineY,
                 std::string_view text, std::string_view fontText);

// The linear part of a turn of text: the text's own point (u, v) (u along
// the baseline, v downwards) lands (a u + c v, b u + d v) from its point.
struct GlyphTransform {
  double a = 1, b = 0, c = 0, d = 1;
};

// Draws the text as drawTextRun lays it out upright, turned through
// `turn` about (x, baselineY): the upright coverage of the whole run is
// sampled bilinearly at the point each device pixel's centre comes from.
// Under the identity it draws what drawTextRun draws. Nothing for a turn
// that flattens the text to a line.
void drawTurnedTextRun(GuiWindowState &state, gui::Dc *dc, gui::ColorRef color, std::int32_t x,
                       std::int32_t baselineY, std::string_view text, std::string_view fontText,
                       const GlyphTransform &turn);

} // namespace zolv::runtime::gui::windows
