/*
 * Draws one line of text through a Dc, either upright or turned by a linear transform. Both paths
 * take the font from the window state, fill the window's metrics cache, blend coverage masks and
 * then note the Dc as drawn to. The upright path blends each glyph as the renderer delivers it.
 * The turned path first merges the glyphs into one upright coverage, then visits the device pixels
 * its turned box can reach and samples back into that coverage.
 */
#include "runtime/lib/gui/text/TextDrawing.h"

#include "platform/display/Fonts.h"
#include "runtime/lib/gui/GuiWindowState.h"
#include "runtime/lib/gui/paint/ActiveBackBuffer.h"
#include "runtime/lib/gui/text/TextMeasure.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace zolv::runtime::gui::windows {

namespace display = platform::display;

gui::ColorRef colorRefOrFallback(const gui::RgbaColor &color, gui::ColorRef fallback) {
  if (!color.isSet) return fallback;
  return gui::makeColorRef(static_cast<std::uint8_t>(color.red), static_cast<std::uint8_t>(color.green),
                           static_cast<std::uint8_t>(color.blue));
}

display::TextMetrics textMetricsFor(GuiWindowState &state, display::FontHandle font) {
  // The cache is keyed by the font handle, and callers get a copy, so later changes to the cache
  // do not affect metrics already handed out.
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

namespace {

// The upright coverage of a whole run, its top-left pixel at (left, top)
// relative to the text's point.
struct RunCoverage {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  // Rows from top to bottom, `width` bytes each with no padding; empty when there is nothing to
  // draw.
  std::vector<std::uint8_t> bytes;

  // Bilinear between the four pixels around (u, v), run pixels; 0 outside.
  double sample(double u, double v) const {
    // floor rather than truncation keeps the fraction right left of zero: u = -0.25 gives column
    // -1 and fraction 0.75, so the result is three quarters of column 0 and the edge fades out.
    const double fu = std::floor(u), fv = std::floor(v);
    const double tu = u - fu, tv = v - fv;
    const auto at = [&](double column, double row) -> double {
      // The test comes before the casts, since a negative column or row would turn into a huge
      // index.
      if (column < 0 || row < 0 || column >= width || row >= height) return 0;
      return bytes[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + static_cast<std::size_t>(column)];
    };
    return (at(fu, fv) * (1 - tu) + at(fu + 1, fv) * tu) * (1 - tv) +
           (at(fu, fv + 1) * (1 - tu) + at(fu + 1, fv + 1) * tu) * tv;
  }
};

// The glyphs of the run laid out from (0, 0), merged into one coverage: a
// pixel two glyphs cover takes what blending both would leave.
RunCoverage uprightCoverage(display::FontHandle font, std::string_view text) {
  struct Glyph {
    std::int32_t left, top, width, height;
    std::vector<std::uint8_t> rows;
  };
  std::vector<Glyph> glyphs;
  // The bounds start inverted so that the first glyph sets all four, and they are 64-bit so that
  // adding a width to a left edge cannot overflow.
  std::int64_t left = std::numeric_limits<std::int32_t>::max(), top = left;
  std::int64_t right = std::numeric_limits<std::int32_t>::min(), bottom = right;
  display::renderText(font, text, 0, 0, [&](const display::GlyphCoverage &glyph) {
    // Glyphs without pixels, such as blanks, must not widen the box.
    if (glyph.width <= 0 || glyph.height <= 0 || glyph.rows == nullptr) return;
    Glyph copy{glyph.left, glyph.top, glyph.width, glyph.height, {}};
    // The glyph is copied because the merged box is known only after the last one has arrived;
    // packing the rows to the glyph's width drops any padding in the pitch.
    copy.rows.resize(static_cast<std::size_t>(glyph.width) * static_cast<std::size_t>(glyph.height));
    for (std::int32_t row = 0; row < glyph.height; ++row) {
      const std::uint8_t *from = glyph.rows + static_cast<std::ptrdiff_t>(row) * glyph.pitch;
      std::copy(from, from + glyph.width, copy.rows.begin() + static_cast<std::ptrdiff_t>(row) * glyph.width);
    }
    left = std::min<std::int64_t>(left, glyph.left);
    top = std::min<std::int64_t>(top, glyph.top);
    right = std::max<std::int64_t>(right, std::int64_t{glyph.left} + glyph.width);
    bottom = std::max<std::int64_t>(bottom, std::int64_t{glyph.top} + glyph.height);
    glyphs.push_back(std::move(copy));
  });
  RunCoverage run;
  // Beyond 65536 pixels either way the run comes back with no bytes, which the caller takes as
  // nothing to draw. The empty test also covers bounds that are still inverted.
  if (glyphs.empty() || right - left > 1 << 16 || bottom - top > 1 << 16) return run;
  run.left = static_cast<std::int32_t>(left);
  run.top = static_cast<std::int32_t>(top);
  run.width = static_cast<std::int32_t>(right - left);
  run.height = static_cast<std::int32_t>(bottom - top);
  run.bytes.assign(static_cast<std::size_t>(run.width) * static_cast<std::size_t>(run.height), 0);
  for (const Glyph &glyph : glyphs) {
    for (std::int32_t row = 0; row < glyph.height; ++row) {
      std::uint8_t *to = run.bytes.data() +
                         static_cast<std::size_t>(glyph.top - run.top + row) * static_cast<std::size_t>(run.width) +
                         static_cast<std::size_t>(glyph.left - run.left);
      const std::uint8_t *from = glyph.rows.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(glyph.width);
      for (std::int32_t column = 0; column < glyph.width; ++column) {
        const unsigned a = to[column], b = from[column];
        // This is a + b - ab/255 with rounding: 128 over 128 gives 256 - 64 = 192, and full
        // coverage stays 255 whatever is added, so the byte cannot overflow.
        to[column] = static_cast<std::uint8_t>(a + b - (a * b + 127) / 255);
      }
    }
  }
  return run;
}

std::int32_t deviceEdge(double value) {
  // Clamping comes first because converting a double outside the integer's range is undefined.
  return static_cast<std::int32_t>(std::clamp(value, -2147483648.0, 2147483647.0));
}

} // namespace

void drawTurnedTextRun(GuiWindowState &state, gui::Dc *dc, gui::ColorRef color, std::int32_t x,
                       std::int32_t baselineY, std::string_view text, std::string_view fontText,
                       const GlyphTransform &turn) {
  if (dc == nullptr || text.empty()) return;
  display::FontHandle font = fontText.empty() ? windowDefaultFont(state) : fontForSpec(state, fontText);
  if (font == nullptr) return;
  textMetricsFor(state, font);
  const double determinant = turn.a * turn.d - turn.b * turn.c;
  // The mapping back to the run divides by the determinant, so a transform that is flat or not
  // finite has to leave here.
  if (!std::isfinite(determinant) || std::fabs(determinant) < 1e-9) return;
  // The run upright.
  const RunCoverage run = uprightCoverage(font, text);
  if (run.bytes.empty()) return;
  // The device pixels its turned box covers, within what the Dc shows.
  double minX = std::numeric_limits<double>::infinity(), maxX = -minX, minY = minX, maxY = -minX;
  // A linear map keeps the box a parallelogram, so its four corners are enough to find the extent.
  for (const auto &[u, v] : {std::pair<double, double>{run.left, run.top},
                             {static_cast<double>(run.left) + run.width, run.top},
                             {run.left, static_cast<double>(run.top) + run.height},
                             {static_cast<double>(run.left) + run.width, static_cast<double>(run.top) + run.height}}) {
    const double px = x + turn.a * u + turn.c * v, py = baselineY + turn.b * u + turn.d * v;
    minX = std::min(minX, px), maxX = std::max(maxX, px), minY = std::min(minY, py), maxY = std::max(maxY, py);
  }
  const gui::ClipBox visible = dc->clipBox();
  if (visible.type == gui::RegionType::Error || visible.type == gui::RegionType::Null) return;
  // The extra pixel on each side leaves room for the soft edge, as bilinear samples reach half a
  // run pixel beyond the box. Cutting to the visible box also limits the buffer and the loop to
  // pixels that can show.
  const std::int32_t left = std::max(deviceEdge(std::floor(minX) - 1), visible.box.left);
  const std::int32_t top = std::max(deviceEdge(std::floor(minY) - 1), visible.box.top);
  const std::int32_t right = std::min(deviceEdge(std::ceil(maxX) + 1), visible.box.right);
  const std::int32_t bottom = std::min(deviceEdge(std::ceil(maxY) + 1), visible.box.bottom);
  if (left >= right || top >= bottom) return;
  // Each pixel's centre taken back into the run: (u, v) is the point of
  // the upright text it shows; the run's pixel centres lie at half steps.
  const std::size_t width = static_cast<std::size_t>(right - left);
  std::vector<std::uint8_t> coverage(width * static_cast<std::size_t>(bottom - top), 0);
  for (std::int32_t Y = top; Y < bottom; ++Y) {
    const double dy = Y + 0.5 - baselineY;
    for (std::int32_t X = left; X < right; ++X) {
      const double dx = X + 0.5 - x;
      // These two lines apply the inverse of the transform. For a quarter turn with a = 0, b = 1,
      // c = -1, d = 0 the determinant is 1, so dx = -2, dy = 10 gives u = 10, v = 2, and the
      // forward formula leads back to (-2, 10).
      const double u = (turn.d * dx - turn.c * dy) / determinant;
      const double v = (turn.a * dy - turn.b * dx) / determinant;
      // sample() puts pixel centres at whole numbers, hence the half taken off. Under the
      // identity, the pixel 3 right of x has u = 3.5 and samples at exactly 3 - run.left, so the
      // upright byte comes back unblurred.
      const double value = run.sample(u - 0.5 - run.left, v - 0.5 - run.top);
      coverage[static_cast<std::size_t>(Y - top) * width + static_cast<std::size_t>(X - left)] =
          static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
    }
  }
  // Blended as the upright glyphs are.
  dc->setTextColor(color);
  // The buffer is packed, so its pitch is simply its width.
  dc->blendCoverageMask(left, top, right - left, bottom - top, coverage.data(), width, color);
  gui::noteDrawnThroughDc(dc);
}

} // namespace zolv::runtime::gui::windows
