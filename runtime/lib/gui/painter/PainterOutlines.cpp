/*
 * Turns rounded rectangles and ellipses into flat lists of x, y pairs and maps such lists through
 * an affine transform. The append functions add to the end of the caller's vector, so one vector
 * can hold several outlines, and mapOutline leaves the points before `from` alone. Segment counts
 * are fixed while appending, so deviceScale must already allow for the scaling that a later
 * mapping brings.
 */
#include "runtime/lib/gui/painter/PainterOutlines.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zolv::runtime::gui::windows {

namespace {

// Within this of 0 a coefficient counts as 0 (a quarter turn leaves about
// 1e-16 of cos(pi / 2) behind).
constexpr double kAxisEpsilon = 1e-9;
// The farthest a chord may stray from its arc, in device pixels.
constexpr double kFlatness = 0.05;
constexpr int kMostSegmentsPerQuarter = 256;

// The segments of a quarter arc of radius `radius` device pixels.
int quarterSegments(double radius) {
  if (!(radius > kFlatness)) return 1;
  // A chord spanning angle t strays radius * (1 - cos(t / 2)), so this is half the widest angle
  // allowed and the result is finer than required: radius 10 gives acos(0.995), about 0.1, hence
  // 16 segments.
  const double step = std::acos(1 - kFlatness / radius);
  // For a huge radius the quotient vanishes and step is 0; dividing by it would overflow the int
  // cast.
  if (!(step > 0)) return kMostSegmentsPerQuarter;
  return std::clamp(static_cast<int>(std::ceil(std::numbers::pi / 2 / step)), 1, kMostSegmentsPerQuarter);
}

void appendArc(std::vector<double> &points, double cx, double cy, double rx, double ry, double from, int segments) {
  for (int i = 0; i <= segments; ++i) {
    const double angle = from + std::numbers::pi / 2 * i / segments;
    points.push_back(cx + rx * std::cos(angle));
    points.push_back(cy + ry * std::sin(angle));
  }
}

} // namespace

double PainterTransform::scaleX() const { return std::hypot(a, b); }
double PainterTransform::scaleY() const { return std::hypot(c, d); }

bool PainterTransform::keepsAxes() const {
  return (std::fabs(b) <= kAxisEpsilon && std::fabs(c) <= kAxisEpsilon) ||
         (std::fabs(a) <= kAxisEpsilon && std::fabs(d) <= kAxisEpsilon);
}

bool PainterTransform::turnsText() const { return std::fabs(b) > kAxisEpsilon || std::fabs(c) > kAxisEpsilon; }

void appendRoundRectOutline(std::vector<double> &points, double x, double y, double width, double height,
                            double radius, double deviceScale) {
  // The inner max keeps the upper bound from falling below 0 for a negative size, which std::clamp
  // does not allow.
  const double r = std::clamp(radius, 0.0, std::max(0.0, std::min(width, height) / 2));
  const double right = x + width;
  const double bottom = y + height;
  if (!(r > 0)) {
    points.insert(points.end(), {x, y, right, y, right, bottom, x, bottom});
    return;
  }
  // Clockwise on the screen (y grows downwards), from the left end of the
  // top-left corner.
  const int segments = quarterSegments(r * deviceScale);
  constexpr double pi = std::numbers::pi;
  // Each arc includes both its ends, so the straight sides are simply the gaps between consecutive
  // arcs.
  appendArc(points, x + r, y + r, r, r, pi, segments);
  appendArc(points, right - r, y + r, r, r, 1.5 * pi, segments);
  appendArc(points, right - r, bottom - r, r, r, 0, segments);
  appendArc(points, x + r, bottom - r, r, r, 0.5 * pi, segments);
}

void appendEllipseOutline(std::vector<double> &points, double cx, double cy, double rx, double ry,
                          double deviceScale) {
  const int quarter = quarterSegments(std::max(rx, ry) * deviceScale);
  const int count = 4 * quarter;
  for (int i = 0; i < count; ++i) {
    const double angle = 2 * std::numbers::pi * i / count;
    points.push_back(cx + rx * std::cos(angle));
    points.push_back(cy + ry * std::sin(angle));
  }
}

void mapOutline(std::vector<double> &points, std::size_t from, const PainterTransform &transform) {
  for (std::size_t i = from; i + 1 < points.size(); i += 2) {
    // Both coordinates are read before either is overwritten, because mapY needs the unmapped x.
    const double x = points[i];
    const double y = points[i + 1];
    points[i] = transform.mapX(x, y);
    points[i + 1] = transform.mapY(x, y);
  }
}

} // namespace zolv::runtime::gui::windows
