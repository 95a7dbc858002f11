#include "runtime/lib/gui/text/TextDrawing.h"

#include "platform/display/Fonts.h"
#include "runtime/lib/gui/GuiWindowState.h"
#include "runtime/lib/gui/paint/ActiveBackBuffer.h"
#include "runtime/lib/gui/text/TextMeasure.h"

namespace zolv::runtime::gui::windows {

namespace display = platform::display;

gui::ColorRef colorRefOrFallback(const gui::RgbaColor &color, gui::ColorRef fallback) {
  if (!color.isSet) return fallback;
  return gui::makeColorRef(static_cast<std::uint8_t>(color.red), static_cast<std::uint8_t>(color.green),
                           static_cast<std::uint8_t>(color.blue));
}

display::TextMetrics textMetricsFor(GuiWindowState &state, display::FontHandle font) {
  auto found = state.textMetricsCache.find(font);
  if (found != state.textMetricsCache.end()) return found->second;
  display::TextMetrics metrics = display::fontMetrics(font);
  state.textMetricsCache.emplace(font, metrics);
  return metrics;
}

void drawTextRun(GuiWindowState &state, gui::Dc *dc, gui::ColorRef color, std::int32_t x, std::int32_t baselineY,
                 std::string_view text, std::string_view fontText) {
  if (dc == nullptr || text.empty()) return;
  display::FontHandle font = fontText.empty() ? windowDefaultFont(state) : fontForSpec(state, fontText);
  if (font == nullptr) return;
  // The metrics are kept for the window's other users (the cell top lies at
  // the baseline minus the ascent); the glyphs are placed from the baseline.
  textMetricsFor(state, font);
  dc->setTextColor(color);
  display::renderText(font, text, x, baselineY, [&](const display::GlyphCoverage &glyph) {
    dc->blendCoverageMask(glyph.left, glyph.top, glyph.width, glyph.height, glyph.rows,
                          static_cast<std::size_t>(glyph.pitch), color);
  });
  gui::noteDrawnThroughDc(dc);
}

} // namespace zolv::runtime::gui::windows
