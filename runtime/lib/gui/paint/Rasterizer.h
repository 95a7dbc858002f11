// The software rasteriser: antialiased shapes blended into 32-bit pixels.
//
// Each rasteriser is handed a Dc, a paint with a fallback colour, the
// inclusive pixel box (boxLeft, boxTop)-(boxRight, boxBottom) that holds
// every pixel the shape may touch, and the shape. A pixel's coverage is the
// share of its 16 sample points, (X + (j + 0.5) / 4, Y + (i + 0.5) / 4) for
// i, j in 0..3, that lie in the shape; its colour comes from the paint's
// ramp; it is blended with straight alpha a = alpha * coverage:
// a >= 0.999 stores the colour, else each channel becomes
// trunc(d * (1 - a) + s * a + 0.5); the alpha byte always becomes 255.
//
// The pixels are those of the thread's active back buffer, written in
// place, when the Dc is that buffer's and its clip is not complex;
// otherwise a scratch copy of the box that is copied back through the
// Dc's clip. Whole pixels are decided without sampling wherever the shape's
// geometry allows, and ovals visit only the runs of each row they can
// touch; the result is always that of sampling every pixel.
#pragma once

#include "runtime/lib/gui/paint/Colors.h"
#include "runtime/lib/gui/paint/Surface.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace zolv::runtime::gui {

// The pixels one rasteriser call writes.
struct RasterTarget {
  Dc *deviceContext = nullptr;
  Dc *bufferContext = nullptr; // the Dc that owns pixels
  std::uint8_t *pixels = nullptr;
  std::int32_t stride = 0; // pixels per row of pixels
  std::int32_t left = 0;   // device position of the box after clipping
  std::int32_t top = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool direct = false; // pixels is the active back buffer itself

  // Copies a scratch target back to the device context.
  void commit();
};

bool prepareRasterTarget(RasterTarget &target, Dc *dc, std::int32_t left, std::int32_t top, std::int32_t width,
                         std::int32_t height, bool allowDirect);

void rasterizeFillRect(Dc *dc, const Paint &paint, const RgbaColor &fallback, std::int32_t boxLeft,
                       std::int32_t boxTop, std::int32_t boxRight, std::int32_t boxBottom);
void rasterizeStrokeRect(Dc *dc, const Paint &paint, const RgbaColor &fallback, std::int32_t boxLeft,
                         std::int32_t boxTop, std::int32_t boxRight, std::int32_t boxBottom, std::int32_t x,
                         std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t lineWidth);
void rasterizeFillRoundRect(Dc *dc, const Paint &paint, const RgbaColor &fallback, std::int32_t boxLeft,
                            std::int32_t boxTop, std::int32_t boxRight, std::int32_t boxBottom, std::int32_t x,
                            std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t radius);
void rasterizeStrokeRoundRect(Dc *dc, const Paint &paint, const RgbaColor &fallback, std::int32_t boxLeft,
                              std::int32_t boxTop, std::int32_t boxRight, std::int32_t boxBottom, std::int32_t x,
                              std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t radius,
                              std::int32_t lineWidth);
void rasterizeFillOval(Dc *dc, const Paint &paint, const RgbaColor &fallback, std::int32_t boxLeft,
                       std::int32_t boxTop, std::int32_t boxRight, std::int32_t boxBottom, std::int32_t x,
                       std::int32_t y, std::int32_t w, std::int32_t h);
void rasterizeStrokeOval(Dc *dc, const Paint &paint, const RgbaColor &fallback, std::int32_t boxLeft,
                         std::int32_t boxTop, std::int32_t boxRight, std::int32_t boxBottom, std::int32_t x,
                         std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t lineWidth);
void rasterizeLine(Dc *dc, const Paint &paint, const RgbaColor &fallback, std::int32_t boxLeft, std::int32_t boxTop,
                   std::int32_t boxRight, std::int32_t boxBottom, std::int32_t ax, std::int32_t ay, std::int32_t bx,
                   std::int32_t by, std::int32_t lineWidth);
void rasterizeLineF(Dc *dc, const Paint &paint, const RgbaColor &fallback, std::int32_t boxLeft, std::int32_t boxTop,
                    std::int32_t boxRight, std::int32_t boxBottom, double ax, double ay, double bx, double by,
                    double lineWidth);
void rasterizePolyline(Dc *dc, const Paint &paint, const RgbaColor &fallback, std::int32_t boxLeft,
                       std::int32_t boxTop, std::int32_t boxRight, std::int32_t boxBottom,
                       const std::vector<double> &points, bool closed, double lineWidth);
void rasterizeFillPolygon(Dc *dc, const Paint &paint, const RgbaColor &fallback, std::int32_t boxLeft,
                          std::int32_t boxTop, std::int32_t boxRight, std::int32_t boxBottom,
                          const std::vector<std::int32_t> &points);
// Rings of `ringCounts` points each, their x, y pairs one after another in
// `points`, filled together by the even-odd rule (a ring inside another
// cuts a hole); rings of fewer than three points are left out.
void rasterizeFillPath(Dc *dc, const Paint &paint, const RgbaColor &fallback, std::int32_t boxLeft, std::int32_t boxTop,
                       std::int32_t boxRight, std::int32_t boxBottom, const std::vector<double> &points,
                       const std::vector<std::uint32_t> &ringCounts);
// One colour for every pixel, no ramp; nothing at all for an unset or
// wholly transparent colour.
void rasterizeFillRoundRectSolid(Dc *dc, const RgbaColor &color, std::int32_t boxLeft, std::int32_t boxTop,
                                 std::int32_t boxRight, std::int32_t boxBottom, std::int32_t x, std::int32_t y,
                                 std::int32_t w, std::int32_t h, std::int32_t radius);
void rasterizeStrokeRoundRectSolid(Dc *dc, const RgbaColor &color, std::int32_t boxLeft, std::int32_t boxTop,
                                   std::int32_t boxRight, std::int32_t boxBottom, std::int32_t x, std::int32_t y,
                                   std::int32_t w, std::int32_t h, std::int32_t radius, std::int32_t lineWidth);

// Coverage of device pixel (X, Y), 0..1, as the rasterisers compute it.
double strokeRectCoverage(std::int32_t X, std::int32_t Y, std::int32_t x, std::int32_t y, std::int32_t w,
                          std::int32_t h, std::int32_t lineWidth);
double lineCoverage(std::int32_t X, std::int32_t Y, double ax, double ay, double bx, double by, double lineWidth);
double pointSegmentDistance(double px, double py, double ax, double ay, double bx, double by);
double polylineCoverage(std::int32_t X, std::int32_t Y, const std::vector<double> &points, bool closed,
                        double lineWidth);
double polygonCoverage(std::int32_t X, std::int32_t Y, const std::vector<std::int32_t> &points);
double pathCoverage(std::int32_t X, std::int32_t Y, const std::vector<double> &points,
                    const std::vector<std::uint32_t> &ringCounts);
double roundRectCoverage(std::int32_t X, std::int32_t Y, std::int32_t x, std::int32_t y, std::int32_t w,
                         std::int32_t h, std::int32_t radius);
double strokeRoundRectCoverage(std::int32_t X, std::int32_t Y, std::int32_t x, std::int32_t y, std::int32_t w,
                               std::int32_t h, std::int32_t radius, std::int32_t lineWidth);
double ovalNormalizedDistance(double px, double py, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);
bool pointInOval(double px, double py, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);
double ovalCoverage(std::int32_t X, std::int32_t Y, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);
double strokeOvalCoverage(std::int32_t X, std::int32_t Y, std::int32_t x, std::int32_t y, std::int32_t w,
                          std::int32_t h, std::int32_t lineWidth);

// The inclusive run of row `row` that holds every pixel an oval covers,
// widened by pad pixels each side (narrowed for a negative pad, where it
// holds only pixels the oval covers wholly); none when the row misses it.
std::optional<std::pair<std::int32_t, std::int32_t>> ovalRowSpan(std::int32_t row, std::int32_t x, std::int32_t y,
                                                                 std::int32_t w, std::int32_t h, std::int32_t pad);
// The runs of row `row` within [left, right] that an oval outline can
// touch: at most two, the hole of the inner oval left out.
void ringRowSpans(std::int32_t row, std::int32_t left, std::int32_t right, std::int32_t x, std::int32_t y,
                  std::int32_t w, std::int32_t h, std::int32_t lineWidth,
                  std::vector<std::pair<std::int32_t, std::int32_t>> &spans);

} // namespace zolv::runtime::gui
