// libFuzzer target of the drawing layer's paint texts and shapes: the first
// 28 bytes give seven int32 geometry values, the rest is a paint text. The
// paint must be well formed (channels 0..255, alphas and offsets 0..1,
// stops sorted, a gradient only with stops), reading the text again gives
// the same paint, and every shape drawn with it onto a small surface under
// a complex clip stays within the surface.
#include "runtime/lib/gui/paint/ActiveBackBuffer.h"
#include "runtime/lib/gui/paint/Colors.h"
#include "runtime/lib/gui/paint/ShapeDrawing.h"
#include "runtime/lib/gui/paint/Surface.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace zolv::runtime::gui;

void requirePaint(bool condition, const char *what) {
  if (condition) return;
  std::fprintf(stderr, "paint texts fuzzer: %s\n", what);
  std::abort();
}

void checkColor(const RgbaColor &color) {
  if (!color.isSet) return;
  requirePaint(color.red >= 0 && color.red <= 255 && color.green >= 0 && color.green <= 255 && color.blue >= 0 &&
                   color.blue <= 255,
               "a channel outside 0..255");
  requirePaint(color.alpha >= 0 && color.alpha <= 1, "an alpha outside 0..1");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::int32_t g[7] = {};
  const std::size_t head = std::min<std::size_t>(size, sizeof g);
  std::memcpy(g, data, head);
  const std::string text(reinterpret_cast<const char *>(data) + head, size - head);

  const Paint paint = parsePaintText(text);
  checkColor(paint.color);
  requirePaint(!paint.isGradient || !paint.stops.empty(), "a gradient without stops");
  for (std::size_t i = 0; i < paint.stops.size(); ++i) {
    requirePaint(paint.stops[i].offset >= 0 && paint.stops[i].offset <= 1, "a stop offset outside 0..1");
    requirePaint(paint.stops[i].color.isSet, "a stop without a colour");
    checkColor(paint.stops[i].color);
    requirePaint(i == 0 || paint.stops[i - 1].offset <= paint.stops[i].offset, "stops out of order");
  }
  requirePaint(parsePaintText(text) == paint, "a second reading differs");
  requirePaint(resolvePaintText(text) == paint, "the cached paint differs");

  // Small shapes at the given geometry, scaled down so most of them meet
  // the surface, and the raw geometry as it came.
  const std::unique_ptr<Surface> surface = Surface::create(24, 20);
  Dc dc(surface.get());
  ActiveBackBufferScope binding(dc);
  const RgbaColor fallback = makeRgbaColor(10, 20, 30, 0.5);
  for (const bool raw : {false, true}) {
    std::int32_t v[7];
    for (int i = 0; i < 7; ++i) v[i] = raw ? g[i] : g[i] % 40;
    if (raw) {
      dc.selectClipRects({{0, 0, 10, 20}, {12, 3, 24, 9}});
      dc.intersectClipRoundRect({v[0] % 30, v[1] % 30, v[2] % 60, v[3] % 60, v[4] % 50, v[5] % 50});
    }
    fillRectWithPaint(&dc, paint, fallback, v[0], v[1], v[2], v[3]);
    fillRoundRectWithPaint(&dc, paint, fallback, v[0], v[1], v[2], v[3], v[4]);
    strokeRoundRectWithPaint(&dc, paint, fallback, v[1], v[0], v[3], v[2], v[4], v[5]);
    fillOvalWithPaint(&dc, paint, fallback, v[2], v[3], v[0], v[1]);
    strokeOvalWithPaint(&dc, paint, fallback, v[0], v[1], v[2], v[3], v[6]);
    strokeLineWithPaint(&dc, paint, fallback, v[0], v[1], v[2], v[3], v[6]);
    fillPolygonWithPaint(&dc, paint, fallback, {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[0]});
    strokePolylineWithPaint(&dc, paint, fallback,
                            {static_cast<double>(v[0]) / 3, static_cast<double>(v[1]) / 7, static_cast<double>(v[2]),
                             static_cast<double>(v[3]) / 5, static_cast<double>(v[4])},
                            false, v[6] / 4.0);
    strokePolylineWithPaint(&dc, paint, fallback,
                            {static_cast<double>(v[0]), static_cast<double>(v[1]), static_cast<double>(v[2]),
                             static_cast<double>(v[3]), static_cast<double>(v[4]), static_cast<double>(v[5])},
                            true, v[6]);
  }
  return 0;
}
