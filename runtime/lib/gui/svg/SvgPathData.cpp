/*
 * Turns SVG path data into polylines. PathReader walks the text command by command, tracking the
 * current point, the subpath's start and the last control point, and hands curves and arcs to the
 * flatten functions, which append points to the subpath. Those functions expect the start point to
 * be there already and add only what follows it. The finished subpaths reach the caller only when
 * the whole text has been read, so a syntax error yields nothing.
 */
#include "runtime/lib/gui/svg/SvgPathData.h"

#include "runtime/lib/gui/svg/SvgText.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <optional>

namespace zolv::runtime::gui::windows {

namespace {

// Applied to x and y separately, in the path's own units: a point closer than this to the last one
// on both axes is not added.
constexpr double kMergeDistance = 0.0001;
// The step counts are fixed, whatever the size of the curve.
constexpr int kCubicSteps = 14;
constexpr int kQuadraticSteps = 12;
constexpr int kLeastArcSteps = 4;
// Together with the least count: an arc of 100 degrees takes 6 steps (100 / 18 rounded up), one of
// 30 degrees would need 2 and gets 4.
constexpr double kArcStep = std::numbers::pi / 10; // 18 degrees

// These letters also end a run of argument groups. A letter added here needs a count in
// argumentCount and a case in applySegment, or the path is refused.
bool isCommandLetter(char c) {
  switch (c) {
  case 'A': case 'C': case 'H': case 'L': case 'M': case 'Q': case 'S': case 'T': case 'V': case 'Z':
  case 'a': case 'c': case 'h': case 'l': case 'm': case 'q': case 's': case 't': case 'v': case 'z':
    return true;
  default:
    return false;
  }
}

bool isSeparator(char c) { return c == ',' || isSvgSpace(c); }

// How many numbers one argument group of the command takes.
int argumentCount(char command) {
  // Setting bit 0x20 lowers an ASCII letter, so both cases share an entry. Z takes no numbers and
  // is handled by read before this is asked.
  switch (command | 0x20) {
  case 'm': case 'l': case 't': return 2;
  case 'h': case 'v': return 1;
  case 'c': return 6;
  case 's': case 'q': return 4;
  case 'a': return 7;
  default: return 0;
  }
}

// angle(a, b): the signed angle from a to b, 0 when either is zero.
double vectorAngle(double ax, double ay, double bx, double by) {
  const double m = std::sqrt((ax * ax + ay * ay) * (bx * bx + by * by));
  // Written as a negated test so that a NaN length gives 0 too.
  if (!(m > 0)) return 0;
  // Rounding can push the cosine slightly beyond 1, where acos has no result; the clamp prevents
  // that. The sign comes from the cross product: from (1, 0) to (0, 1) is +90 degrees, to (0, -1)
  // is -90.
  const double angle = std::acos(std::clamp((ax * bx + ay * by) / m, -1.0, 1.0));
  return ax * by - ay * bx < 0 ? -angle : angle;
}

// Good for one read: read moves the subpaths out. It holds only a view, so the text must outlive
// it.
class PathReader {
public:
  explicit PathReader(std::string_view text) : text_(text) {}

  // False for a syntax error and also when nothing drawable remains; in both cases out is left as
  // it was.
  bool read(std::vector<SvgSubpath> &out) {
    char command = 0;
    for (;;) {
      skipSeparators();
      if (at_ >= text_.size()) break;
      // A command letter; anything else (possible only before the first
      // command or after a Z, since groups run up to a letter) refuses.
      if (!isCommandLetter(text_[at_])) return false;
      command = text_[at_++];
      if (command == 'Z' || command == 'z') {
        if (!current_) return false;
        SvgSubpath &subpath = subpaths_[*current_];
        // Adds the closing edge as a real point, unless the outline already ended at its start,
        // where the merge drops it.
        appendSvgPathPoint(subpath, startX_, startY_);
        subpath.closed = true;
        // What follows continues from the start: after "M5 5 h10 v10 z", "m1 1" begins at (6, 6).
        x_ = startX_;
        y_ = startY_;
        previousCurve_ = false;
        continue;
      }
      bool first = true;
      for (;;) {
        skipSeparators();
        // A command letter may have several groups ("L1 2 3 4" draws two lines) or none, which
        // draws nothing.
        if (at_ >= text_.size() || isCommandLetter(text_[at_])) break;
        std::array<double, 7> values{};
        const int count = argumentCount(command);
        for (int i = 0; i < count; ++i) {
          if (!readNumber(values[static_cast<std::size_t>(i)])) return false;
        }
        if (!applySegment(command, values, first)) return false;
        first = false;
      }
    }
    // Subpaths of fewer than two points are dropped.
    bool any = false;
    for (SvgSubpath &subpath : subpaths_) {
      // Two points are four numbers. "M5 5 Z" leaves one point, as the closing one merges with it,
      // and is dropped.
      if (subpath.points.size() < 4) continue;
      out.push_back(std::move(subpath));
      any = true;
    }
    return any;
  }

private:
  void skipSeparators() {
    while (at_ < text_.size() && isSeparator(text_[at_])) ++at_;
  }

  bool readNumber(double &value) {
    skipSeparators();
    // A letter inside a group means too few numbers: "L5 M0 0" is refused.
    if (at_ >= text_.size() || isCommandLetter(text_[at_])) return false;
    return readSvgDecimal(text_, at_, value);
  }

  SvgSubpath *subpath() { return current_ ? &subpaths_[*current_] : nullptr; }

  void lineTo(SvgSubpath &subpath, double x, double y) {
    appendSvgPathPoint(subpath, x, y);
    x_ = x;
    y_ = y;
  }

  bool applySegment(char command, const std::array<double, 7> &v, bool first) {
    // Lower-case letters lie above the upper-case ones in ASCII. The offsets are taken once per
    // group, so all the points of a relative curve count from where that curve starts.
    const bool relative = command >= 'a';
    const double dx = relative ? x_ : 0;
    const double dy = relative ? y_ : 0;
    const char kind = static_cast<char>(command | 0x20);
    // Only the first pair of a move starts a subpath; later pairs are lines. "m5 5 10 0" starts at
    // (5, 5) and draws to (15, 5).
    if (kind == 'm' && first) {
      subpaths_.emplace_back();
      current_ = subpaths_.size() - 1;
      startX_ = v[0] + dx;
      startY_ = v[1] + dy;
      appendSvgPathPoint(subpaths_.back(), startX_, startY_);
      x_ = startX_;
      y_ = startY_;
      previousCurve_ = false;
      return true;
    }
    SvgSubpath *target = subpath();
    // Drawing before any move refuses the path.
    if (target == nullptr) return false;
    bool curve = false;
    switch (kind) {
    case 'm':
    case 'l':
      lineTo(*target, v[0] + dx, v[1] + dy);
      break;
    case 'h':
      lineTo(*target, v[0] + dx, y_);
      break;
    case 'v':
      lineTo(*target, x_, v[0] + dy);
      break;
    case 'c':
      cubicTo(*target, v[0] + dx, v[1] + dy, v[2] + dx, v[3] + dy, v[4] + dx, v[5] + dy);
      curve = true;
      break;
    case 's': {
      // Mirrors the last control point about the current point: at (10, 0) with control (8, 3) the
      // new one is (12, -3). With no curve before, the current point itself is the control.
      const double cx = previousCurve_ ? 2 * x_ - controlX_ : x_;
      const double cy = previousCurve_ ? 2 * y_ - controlY_ : y_;
      cubicTo(*target, cx, cy, v[0] + dx, v[1] + dy, v[2] + dx, v[3] + dy);
      curve = true;
      break;
    }
    case 'q':
      quadraticTo(*target, v[0] + dx, v[1] + dy, v[2] + dx, v[3] + dy);
      curve = true;
      break;
    case 't': {
      const double cx = previousCurve_ ? 2 * x_ - controlX_ : x_;
      const double cy = previousCurve_ ? 2 * y_ - controlY_ : y_;
      quadraticTo(*target, cx, cy, v[0] + dx, v[1] + dy);
      curve = true;
      break;
    }
    case 'a': {
      const double x = v[5] + dx;
      const double y = v[6] + dy;
      // The two flags arrive as ordinary numbers and count as set from a magnitude of 0.5.
      flattenSvgArc(*target, x_, y_, v[0], v[1], v[2], std::fabs(v[3]) >= 0.5, std::fabs(v[4]) >= 0.5, x, y);
      x_ = x;
      y_ = y;
      break;
    }
    default:
      return false;
    }
    // Set only after the switch, because the smooth commands above need the value the previous
    // group left.
    previousCurve_ = curve;
    return true;
  }

  void cubicTo(SvgSubpath &subpath, double x1, double y1, double x2, double y2, double x, double y) {
    // Must run before x_ and y_ change, since they are the curve's start.
    flattenSvgCubic(subpath, x_, y_, x1, y1, x2, y2, x, y);
    controlX_ = x2;
    controlY_ = y2;
    x_ = x;
    y_ = y;
  }

  void quadraticTo(SvgSubpath &subpath, double x1, double y1, double x, double y) {
    flattenSvgQuadratic(subpath, x_, y_, x1, y1, x, y);
    // Also stores a mirrored control point, so a chain of T commands keeps mirroring from one to
    // the next.
    controlX_ = x1;
    controlY_ = y1;
    x_ = x;
    y_ = y;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::vector<SvgSubpath> subpaths_;
  // An index and not a pointer, because adding a subpath can move the vector's elements.
  std::optional<std::size_t> current_;
  double x_ = 0, y_ = 0;
  double startX_ = 0, startY_ = 0;
  bool previousCurve_ = false;
  double controlX_ = 0, controlY_ = 0;
};

} // namespace

// Adds x and y together or not at all, so the points stay whole pairs. Only the last point is
// compared; an equal one further back is kept.
void appendSvgPathPoint(SvgSubpath &subpath, double x, double y) {
  // Coordinates that overflowed while flattening are not drawable.
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  const std::size_t size = subpath.points.size();
  if (size >= 2 && std::fabs(subpath.points[size - 2] - x) < kMergeDistance &&
      std::fabs(subpath.points[size - 1] - y) < kMergeDistance) {
    return;
  }
  subpath.points.push_back(x);
  subpath.points.push_back(y);
}

void flattenSvgCubic(SvgSubpath &subpath, double x0, double y0, double x1, double y1, double x2, double y2, double x3,
                     double y3) {
  // Starts at 1 because the start point is already in the subpath. At the last step t is exactly 1
  // and the point is the curve's end; at step 7 the weights are 1/8, 3/8, 3/8, 1/8.
  for (int i = 1; i <= kCubicSteps; ++i) {
    const double t = static_cast<double>(i) / kCubicSteps;
    const double u = 1 - t;
    const double a = u * u * u;
    const double b = 3 * u * u * t;
    const double c = 3 * u * t * t;
    const double d = t * t * t;
    appendSvgPathPoint(subpath, a * x0 + b * x1 + c * x2 + d * x3, a * y0 + b * y1 + c * y2 + d * y3);
  }
}

void flattenSvgQuadratic(SvgSubpath &subpath, double x0, double y0, double x1, double y1, double x2, double y2) {
  for (int i = 1; i <= kQuadraticSteps; ++i) {
    const double t = static_cast<double>(i) / kQuadraticSteps;
    const double u = 1 - t;
    const double a = u * u;
    const double b = 2 * u * t;
    const double c = t * t;
    appendSvgPathPoint(subpath, a * x0 + b * x1 + c * x2, a * y0 + b * y1 + c * y2);
  }
}

void flattenSvgArc(SvgSubpath &subpath, double x1, double y1, double rx, double ry, double angle, bool largeArc,
                   bool sweep, double x2, double y2) {
  // Degenerate arcs.
  rx = std::fabs(rx);
  ry = std::fabs(ry);
  // A zero radius gives a straight line to the end point.
  if (!(rx > 0) || !(ry > 0) || (std::fabs(x1 - x2) < kMergeDistance && std::fabs(y1 - y2) < kMergeDistance)) {
    appendSvgPathPoint(subpath, x2, y2);
    return;
  }
  // The end points in the ellipse's own axes.
  const double phi = angle * std::numbers::pi / 180;
  const double cosPhi = std::cos(phi);
  const double sinPhi = std::sin(phi);
  const double hx = (x1 - x2) / 2;
  const double hy = (y1 - y2) / 2;
  const double xp = cosPhi * hx + sinPhi * hy;
  const double yp = -sinPhi * hx + cosPhi * hy;
  // Radii too small for the end points grow until they fit.
  const double lambda = xp * xp / (rx * rx) + yp * yp / (ry * ry);
  // Radii of 5 with end points 20 apart give lambda 4, so both double to 10, the least that
  // reaches.
  if (lambda > 1) {
    const double grow = std::sqrt(lambda);
    rx *= grow;
    ry *= grow;
  }
  // And 5. The centre.
  const double rx2 = rx * rx;
  const double ry2 = ry * ry;
  const double d = xp * xp * ry2 + yp * yp * rx2;
  double k = 0;
  if (d > 0) {
    // Two ellipses pass through both points, and the sign of k picks the centre. From (10, 0) to
    // (0, 10) with radius 10, k is 1: with only sweep set the centre is (0, 0), with both flags
    // set (10, 10). The maximum stops rounding after growth from giving a negative root.
    k = std::sqrt(std::max(0.0, rx2 * ry2 - rx2 * yp * yp - ry2 * xp * xp) / d);
    if (largeArc == sweep) k = -k;
  }
  const double cxp = k * rx * yp / ry;
  const double cyp = -k * ry * xp / rx;
  const double cx = cosPhi * cxp - sinPhi * cyp + (x1 + x2) / 2;
  const double cy = sinPhi * cxp + cosPhi * cyp + (y1 + y2) / 2;
  // The start angle and the sweep.
  const double ux = (xp - cxp) / rx;
  const double uy = (yp - cyp) / ry;
  const double vx = (-xp - cxp) / rx;
  const double vy = (-yp - cyp) / ry;
  const double theta1 = vectorAngle(1, 0, ux, uy);
  double delta = vectorAngle(ux, uy, vx, vy);
  // vectorAngle gives the shorter way round; a full turn corrects the direction. In that example
  // with both flags set, -90 becomes 270.
  if (sweep && delta < 0) delta += 2 * std::numbers::pi;
  if (!sweep && delta > 0) delta -= 2 * std::numbers::pi;
  // Geometry too large for doubles draws as a straight line; the sweep
  // stays within a full turn, so the point count is bounded.
  if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(theta1) || !std::isfinite(delta)) {
    appendSvgPathPoint(subpath, x2, y2);
    return;
  }
  // One point per 18 degrees, at least four.
  const int n = std::max(kLeastArcSteps, static_cast<int>(std::ceil(std::fabs(delta) / kArcStep)));
  for (int i = 1; i <= n; ++i) {
    const double theta = theta1 + i * delta / n;
    const double cosTheta = std::cos(theta);
    const double sinTheta = std::sin(theta);
    appendSvgPathPoint(subpath, rx * cosPhi * cosTheta - ry * sinPhi * sinTheta + cx,
                       rx * sinPhi * cosTheta + ry * cosPhi * sinTheta + cy);
  }
}

// Appends, so subpaths already in the vector stay.
bool parseSvgPathData(std::string_view data, std::vector<SvgSubpath> &subpaths) {
  PathReader reader(data);
  return reader.read(subpaths);
}

} // namespace zolv::runtime::gui::windows
