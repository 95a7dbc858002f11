// libFuzzer target of the SVG reader: arbitrary text parsed as a document
// and drawn into a small surface. Parsing never fails; every kept shape
// holds the geometry that kept it, with finite numbers; drawing stays
// within the surface whatever the box.
#include "runtime/lib/gui/paint/ActiveBackBuffer.h"
#include "runtime/lib/gui/paint/Colors.h"
#include "runtime/lib/gui/paint/Surface.h"
#include "runtime/lib/gui/svg/SvgDocument.h"
#include "runtime/lib/gui/svg/SvgRendering.h"
#include "runtime/lib/gui/svg/SvgStyles.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

using namespace zolv::runtime::gui;
using namespace zolv::runtime::gui::windows;

// Ends the process with abort, which libFuzzer reports as a crash and keeps the input for; unlike
// assert, it still works when NDEBUG is defined.
void require(bool condition, const char *what) {
  if (condition) return;
  std::fprintf(stderr, "SVG documents fuzzer: %s\n", what);
  std::abort();
}

void requireFinite(double value) { require(std::isfinite(value), "a number that is not finite"); }

// The shared numbers are checked for every kind, so a field that a kind does not use must be
// finite too; the switch then checks what that kind needs to be drawn.
void checkElement(const SvgElement &e) {
  for (double value : {e.x, e.y, e.width, e.height, e.cornerRadius, e.x1, e.y1, e.x2, e.y2, e.cx, e.cy, e.rx, e.ry,
                       e.strokeWidth}) {
    requireFinite(value);
  }
  // A NaN fails here as well, since both comparisons are false for it.
  require(e.opacity >= 0 && e.opacity <= 1, "an opacity outside 0..1");
  switch (e.kind) {
  case SvgElementKind::Rect: require(e.width > 0 && e.height > 0, "a rectangle without area"); break;
  case SvgElementKind::Ellipse: require(e.rx > 0 && e.ry > 0, "an ellipse without radii"); break;
  // No extent is demanded, so a line whose two ends coincide passes.
  case SvgElementKind::Line: break;
  case SvgElementKind::Polyline:
  case SvgElementKind::Polygon:
    // Coordinates lie flat as x, y pairs: 4 numbers are two points, while 5 would leave an x
    // without its y.
    require(e.points.size() >= 4 && e.points.size() % 2 == 0, "a point list of the wrong size");
    for (double value : e.points) requireFinite(value);
    break;
  case SvgElementKind::Path:
    require(!e.subpaths.empty(), "a path without subpaths");
    for (const SvgSubpath &subpath : e.subpaths) {
      require(subpath.points.size() >= 4 && subpath.points.size() % 2 == 0, "a subpath of fewer than two points");
      for (double value : subpath.points) requireFinite(value);
    }
    break;
  default: require(false, "an unknown kind of shape");
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  // The first 8 bytes give the drawing's box, the rest is the text.
  std::int16_t box[4] = {};
  // A short input fills only part of the box: 5 bytes set two values and one byte of the third,
  // the rest stays zero and the text is empty.
  const std::size_t head = size < sizeof box ? size : sizeof box;
  std::memcpy(box, data, head);
  const std::string_view text(reinterpret_cast<const char *>(data) + head, size - head);

  const std::shared_ptr<SvgDocument> document = parseSvgDocument("fuzz.svg", text);
  require(document != nullptr, "no document");
  for (const SvgElement &element : document->elements) checkElement(element);
  // Checked in both directions: a drawable document marked invalid aborts just like an empty one
  // marked valid.
  require(document->valid == (document->viewBoxWidth > 0 && document->viewBoxHeight > 0 && !document->elements.empty()),
          "validity that does not follow the document");
  requireFinite(document->viewBoxX);
  requireFinite(document->viewBoxY);
  requireFinite(document->strokeWidth);
  require(parseSvgDocument("", text)->valid == false, "a document without a path is valid");

  const std::unique_ptr<Surface> surface = Surface::create(24, 20);
  Dc dc(surface.get());
  // Declared after the surface and the Dc, so it is destroyed before both.
  ActiveBackBufferScope binding(dc);
  const RgbaColor current = resolveSvgCurrentColor(*document, "#336699", (box[0] & 1) != 0, "rgba(1, 2, 3, 0.5)");
  const RgbaColor fallback = makeRgbaColor(10, 20, 30, 0.5);
  // The remainder keeps its sign, -50 % 40 being -10, so positions span -39..39 and sizes -63..63,
  // zero and negative ones included.
  renderSvgDocument(&dc, *document, current, fallback, box[0] % 40, box[1] % 40, box[2] % 64, box[3] % 64);
  // The same box unreduced, anywhere in -32768..32767.
  renderSvgDocument(&dc, *document, current, fallback, box[0], box[1], box[2], box[3]);
  // Extreme but finite proportions: 24 / 1e-300 is 2.4e301, still within a double.
  renderSvgDocumentInViewBox(&dc, *document, SvgViewBox{static_cast<double>(box[1]), static_cast<double>(box[0]), 1e-300,
                                                        1e300},
                             current, fallback, 0, 0, 24, 20);
  return 0;
}
