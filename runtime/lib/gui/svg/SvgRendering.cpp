/*
 * Maps the shapes of a parsed document from user units to device pixels and hands them to the
 * rasteriser and the shape operations. renderSvgDocument only supplies the document's own view
 * box; renderSvgDocumentInViewBox checks its input, fits the box once and walks the elements in
 * order with one shared SvgDrawing. drawElement turns paint texts into paints at that moment, so
 * one document can be drawn again in another current colour without a new parse. Boxes and filled
 * polygons go out in whole pixels, while lines and stroked point lists keep fractional
 * coordinates.
 */
#include "runtime/lib/gui/svg/SvgRendering.h"

#include "runtime/lib/gui/paint/Rasterizer.h"
#include "runtime/lib/gui/paint/ShapeDrawing.h"
#include "runtime/lib/gui/svg/SvgStyles.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zolv::runtime::gui::windows {

namespace {

// A pixel edge held to int32 (NaN as 0).
std::int32_t truncatedEdge(double value) {
  // std::clamp hands a NaN back unchanged, and converting that to an integer is undefined, so it
  // is sorted out first.
  if (std::isnan(value)) return 0;
  // Both limits are exact as doubles, so whatever leaves the clamp fits the cast.
  return static_cast<std::int32_t>(std::clamp(value, -2147483648.0, 2147483647.0));
}

// Takes the sum in 64 bits because a left edge plus a width can pass the int32 range: x =
// 2147483000 with w = 1000 gives 2147483999, held to 2147483647.
std::int32_t clampedEdge(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// One drawing: the Dc, the transform and the colours.
struct SvgDrawing {
  // Neither pointer is owned. Both are set before the first drawElement, which dereferences the
  // document without a test.
  gui::Dc *dc = nullptr;
  const SvgDocument *document = nullptr;
  SvgViewTransform transform;
  // May be unset; resolveSvgPaint then takes the document's own colour.
  gui::RgbaColor currentColor;
  gui::RgbaColor fallback;
};

// Fills a polygon of rounded device points (at least three).
void fillPolygon(const SvgDrawing &drawing, const gui::Paint &fill, const std::vector<std::int32_t> &points) {
  // Six numbers are three points. The test also guards the reads of points[0] and points[1] below.
  if (points.size() < 6 || points.size() % 2 != 0) return;
  // The box starts at the first point rather than at zero, so a polygon far from the origin still
  // gets tight bounds.
  std::int32_t minX = points[0], maxX = points[0], minY = points[1], maxY = points[1];
  for (std::size_t i = 0; i < points.size(); i += 2) {
    minX = std::min(minX, points[i]);
    maxX = std::max(maxX, points[i]);
    minY = std::min(minY, points[i + 1]);
    maxY = std::max(maxY, points[i + 1]);
  }
  gui::rasterizeFillPolygon(drawing.dc, fill, drawing.fallback, minX, minY, maxX, maxY, points);
}

// The fill (when closed) and the outline of one point list.
void drawPointList(const SvgDrawing &drawing, const std::vector<double> &points, bool closed, bool fillable,
                   const gui::Paint &fill, bool drawFill, const gui::Paint &stroke, bool drawStroke, double sw) {
  // The fill takes whole pixels, the stroke below the unrounded positions. `closed` matters to the
  // stroke alone; `fillable` decides about the fill.
  if (drawFill && fillable) fillPolygon(drawing, fill, mapSvgPointsRounded(points, drawing.transform));
  if (drawStroke) {
    const std::vector<double> mapped = mapSvgPoints(points, drawing.transform);
    // Four numbers are two points; a shorter list has no segment to stroke.
    if (mapped.size() >= 4) gui::strokePolylineWithPaint(drawing.dc, stroke, drawing.fallback, mapped, closed, sw);
  }
}

void drawElement(const SvgDrawing &drawing, const SvgElement &element) {
  const SvgDocument &document = *drawing.document;
  const SvgViewTransform &t = drawing.transform;
  // The paints; each drawn only when it can show.
  const gui::Paint fill = svgShapePaint(element.fill, document, drawing.currentColor, element.opacity);
  // The opacity is multiplied into the fill and the stroke one by one, not applied to the finished
  // shape.
  const gui::Paint stroke = svgShapePaint(element.stroke, document, drawing.currentColor, element.opacity);
  const bool drawFill = fill.isVisible();
  const bool drawStroke = stroke.isVisible();
  if (!drawFill && !drawStroke) return;
  // The stroke width in device pixels, at least one.
  double sw = element.strokeWidth * (element.nonScalingStroke ? 1.0 : t.scale);
  // NaN needs its own test, since NaN < 1.0 is false.
  if (std::isnan(sw) || sw < 1.0) sw = 1.0;
  // Whole-pixel width for the rectangle and ellipse outlines; the other shapes use sw. A width of
  // 2 in a 24 unit box drawn 16 pixels square gives sw = 1.33 and swInt = 1. The lower bound also
  // catches the 0 that lroundToInt returns for a width outside int32.
  const std::int32_t swInt = std::max(1, lroundToInt(sw));
  // The shape, its fill before its stroke.
  switch (element.kind) {
  case SvgElementKind::Rect: {
    const std::int32_t x = mapSvgCoordinateRounded(element.x, t, true);
    const std::int32_t y = mapSvgCoordinateRounded(element.y, t, false);
    // The size is rounded apart from the position, so equal rectangles get equal pixel sizes
    // wherever they lie, and a thin one keeps at least one pixel.
    const std::int32_t w = std::max(1, lroundToInt(t.scale * element.width));
    const std::int32_t h = std::max(1, lroundToInt(t.scale * element.height));
    // Unlike the sizes, the radius may be 0; a negative one is raised to that.
    const std::int32_t r = std::max(0, lroundToInt(t.scale * element.cornerRadius));
    if (drawFill) gui::fillRoundRectWithPaint(drawing.dc, fill, drawing.fallback, x, y, w, h, r);
    if (drawStroke) gui::strokeRoundRectWithPaint(drawing.dc, stroke, drawing.fallback, x, y, w, h, r, swInt);
    break;
  }
  case SvgElementKind::Ellipse: {
    // The ellipse is passed as its bounding box, so the centre less the radius is the left edge.
    const std::int32_t x = mapSvgCoordinateRounded(element.cx - element.rx, t, true);
    const std::int32_t y = mapSvgCoordinateRounded(element.cy - element.ry, t, false);
    const std::int32_t w = std::max(1, lroundToInt(2 * element.rx * t.scale));
    const std::int32_t h = std::max(1, lroundToInt(2 * element.ry * t.scale));
    // The last column inside the box, not one past it: x = 2 and w = 10 give right = 11.
    const std::int32_t right = clampedEdge(std::int64_t{x} + w - 1);
    const std::int32_t bottom = clampedEdge(std::int64_t{y} + h - 1);
    if (drawFill) gui::rasterizeFillOval(drawing.dc, fill, drawing.fallback, x, y, right, bottom, x, y, w, h);
    if (drawStroke) {
      gui::rasterizeStrokeOval(drawing.dc, stroke, drawing.fallback, x, y, right, bottom, x, y, w, h, swInt);
    }
    break;
  }
  case SvgElementKind::Line: {
    // A line has no inside, so its fill paint is ignored.
    if (!drawStroke) break;
    const double ax = mapSvgCoordinate(element.x1, t, true);
    const double ay = mapSvgCoordinate(element.y1, t, false);
    const double bx = mapSvgCoordinate(element.x2, t, true);
    const double by = mapSvgCoordinate(element.y2, t, false);
    // The bounds reach out by the whole stroke width and one more pixel, then outwards to whole
    // pixels: ends at 10 and 20 with sw = 2 give 7 and 23. The ends themselves stay fractional.
    gui::rasterizeLineF(drawing.dc, stroke, drawing.fallback, truncatedEdge(std::floor(std::min(ax, bx) - sw - 1)),
                        truncatedEdge(std::floor(std::min(ay, by) - sw - 1)),
                        truncatedEdge(std::ceil(std::max(ax, bx) + sw + 1)),
                        truncatedEdge(std::ceil(std::max(ay, by) + sw + 1)), ax, ay, bx, by, sw);
    break;
  }
  case SvgElementKind::Polyline:
    // Left open and not filled, whatever its fill paint says.
    drawPointList(drawing, element.points, false, false, fill, false, stroke, drawStroke, sw);
    break;
  case SvgElementKind::Polygon:
    drawPointList(drawing, element.points, true, true, fill, drawFill, stroke, drawStroke, sw);
    break;
  case SvgElementKind::Path:
    // Each subpath whole before the next; closed ones filled on their own.
    for (const SvgSubpath &subpath : element.subpaths) {
      // subpath.closed is passed twice: it closes the outline and also permits the fill, so an
      // open subpath is only stroked.
      drawPointList(drawing, subpath.points, subpath.closed, subpath.closed, fill, drawFill, stroke, drawStroke, sw);
    }
    break;
  }
}

} // namespace

SvgViewBox svgDocumentViewBox(const SvgDocument &document) {
  return {document.viewBoxX, document.viewBoxY, document.viewBoxWidth, document.viewBoxHeight};
}

std::int32_t lroundToInt(double value) {
  if (!std::isfinite(value)) return 0;
  const double rounded = std::round(value);
  // Tested after rounding, because 2147483647.5 is below 2147483648 yet rounds up to it, and
  // casting that would be undefined.
  if (rounded < -2147483648.0 || rounded > 2147483647.0) return 0;
  return static_cast<std::int32_t>(rounded);
}

SvgViewTransform fitViewBox(const SvgViewBox &box, std::int32_t x, std::int32_t y, std::int32_t width,
                            std::int32_t height) {
  SvgViewTransform transform;
  // The smaller ratio keeps the whole box visible: a 24 by 24 box in a 48 by 32 rectangle at (10,
  // 5) gives min(32 / 24, 48 / 24) = 1.33. Both box sizes must be above zero, which
  // renderSvgDocumentInViewBox tests before it calls.
  transform.scale = std::min(height / box.height, width / box.width);
  // Half the spare width centres the drawing, x moves it to the rectangle, and the last term
  // brings the box's own left edge to zero. With the numbers above and a box at the origin this is
  // (48 - 32) / 2 + 10 - 0 = 18, and 5 vertically.
  transform.translateX = (width - transform.scale * box.width) / 2 + x - transform.scale * box.x;
  transform.translateY = (height - transform.scale * box.height) / 2 + y - transform.scale * box.y;
  return transform;
}

SvgViewTransform fitViewBox(const SvgDocument &document, std::int32_t x, std::int32_t y, std::int32_t width,
                            std::int32_t height) {
  return fitViewBox(svgDocumentViewBox(document), x, y, width, height);
}

double mapSvgCoordinate(double value, const SvgViewTransform &transform, bool isX) {
  // One scale serves both axes; isX picks just the translation.
  return value * transform.scale + (isX ? transform.translateX : transform.translateY);
}

std::int32_t mapSvgCoordinateRounded(double value, const SvgViewTransform &transform, bool isX) {
  return lroundToInt(mapSvgCoordinate(value, transform, isX));
}

std::vector<double> mapSvgPoints(const std::vector<double> &points, const SvgViewTransform &transform) {
  std::vector<double> mapped;
  mapped.reserve(points.size());
  // Not written as i < size() - 1, which would wrap round for an empty list.
  for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
    mapped.push_back(mapSvgCoordinate(points[i], transform, true));
    mapped.push_back(mapSvgCoordinate(points[i + 1], transform, false));
  }
  return mapped;
}

std::vector<std::int32_t> mapSvgPointsRounded(const std::vector<double> &points, const SvgViewTransform &transform) {
  std::vector<std::int32_t> mapped;
  mapped.reserve(points.size());
  // Pairs are walked as in mapSvgPoints, so the result has an even length, as fillPolygon
  // requires.
  for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
    mapped.push_back(mapSvgCoordinateRounded(points[i], transform, true));
    mapped.push_back(mapSvgCoordinateRounded(points[i + 1], transform, false));
  }
  return mapped;
}

gui::Paint svgShapePaint(std::string_view paintText, const SvgDocument &document, const gui::RgbaColor &currentColor,
                         double opacity) {
  gui::Paint paint;
  // Resolved anew for each shape drawn, as the elements keep their paints as text.
  paint.color = resolveSvgPaint(paintText, document, currentColor, opacity);
  return paint;
}

void renderSvgDocumentInViewBox(gui::Dc *dc, const SvgDocument &document, const SvgViewBox &viewBox,
                                const gui::RgbaColor &currentColor, const gui::RgbaColor &fallback, std::int32_t x,
                                std::int32_t y, std::int32_t width, std::int32_t height) {
  // Something to draw into and something to draw.
  if (dc == nullptr || width < 1 || height < 1 || !document.valid) return;
  // Written as !(a > 0) so that a NaN size is refused along with zero and negative ones;
  // fitViewBox divides by both.
  if (!(viewBox.width > 0) || !(viewBox.height > 0)) return;
  // The view box fitted into the rectangle.
  SvgDrawing drawing;
  drawing.dc = dc;
  // Points at the caller's document, which is enough because the drawing ends with this call.
  drawing.document = &document;
  drawing.transform = fitViewBox(viewBox, x, y, width, height);
  drawing.currentColor = currentColor;
  drawing.fallback = fallback;
  // The shapes in order, later ones over earlier ones.
  for (const SvgElement &element : document.elements) drawElement(drawing, element);
}

void renderSvgDocument(gui::Dc *dc, const SvgDocument &document, const gui::RgbaColor &currentColor,
                       const gui::RgbaColor &fallback, std::int32_t x, std::int32_t y, std::int32_t width,
                       std::int32_t height) {
  renderSvgDocumentInViewBox(dc, document, svgDocumentViewBox(document), currentColor, fallback, x, y, width, height);
}

} // namespace zolv::runtime::gui::windows
