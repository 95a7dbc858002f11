/*
 * Draws rectangles, rounded rectangles, ovals, lines, polylines, polygons and paths into a device
 * context with smoothed edges. A rasterize function builds the geometry, then runShape or
 * runSolidShape cuts the box to the clip, prepares a pixel target, passes a PixelWriter to the
 * function that walks the shape's rows, and commits the target. Coverage is a count of hits, 0 to
 * 16, on a grid of 4 by 4 samples per pixel; the public coverage functions return it as a
 * fraction. The target is the active back buffer itself or a scratch copy of the box, and a
 * scratch copy reaches the device only through commit, after the rows.
 */
#include "runtime/lib/gui/paint/Rasterizer.h"

#include "runtime/lib/gui/paint/ActiveBackBuffer.h"
#include "runtime/lib/gui/paint/ColorRamp.h"
#include "runtime/lib/gui/paint/ScratchBitmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace zolv::runtime::gui {

namespace {

// The sample offsets within a pixel, in each axis.
constexpr double kSampleOffsets[4] = {0.125, 0.375, 0.625, 0.875};
// Farther than this from a pixel's centre no sample lies (sqrt(2) * 0.375,
// rounded up).
constexpr double kSampleReach = 0.5304;

// ---------------------------------------------------------------------------
// Coverage as a count of sample hits, 0..16

int strokeRectCount(std::int32_t X, std::int32_t Y, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                    std::int32_t lineWidth) {
  // The edges are whole pixels apart: a pixel's samples all agree.
  const std::int64_t px = X;
  const std::int64_t py = Y;
  // The sums are in 64 bits because x + w can pass the int32 range. The right and bottom edges are
  // exclusive: x = 10 and w = 5 cover columns 10 to 14.
  const bool inOuter = px >= x && px < static_cast<std::int64_t>(x) + w && py >= y && py < static_cast<std::int64_t>(y) + h;
  if (!inOuter) return 0;
  // With x = 10, w = 5 and a line of 1, the inner columns are 11 to 13, so 10 and 14 carry the
  // line. Once twice the line width reaches w or h, no pixel is inner and the rectangle is solid.
  const bool inInner = px >= static_cast<std::int64_t>(x) + lineWidth &&
                       px < static_cast<std::int64_t>(x) + w - lineWidth &&
                       py >= static_cast<std::int64_t>(y) + lineWidth && py < static_cast<std::int64_t>(y) + h - lineWidth;
  return inInner ? 0 : 16;
}

// The fields are 64 bits wide so that edge sums and the squared radius do not overflow. A width or
// height of zero or less means no shape, which is what innerRoundRect yields when the line fills
// the outline.
struct RoundRectShape {
  std::int64_t x, y, w, h, radius; // radius already cut to half the shorter side
};

// Cuts the radius so that opposite corners cannot overlap: w = 20, h = 10 and radius 8 give min(8,
// 10 / 2) = 5. A negative radius becomes 0, which means square corners.
RoundRectShape roundRectShape(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t radius) {
  const std::int64_t shortSide = std::min<std::int64_t>(w, h);
  const std::int64_t r = std::max<std::int64_t>(0, std::min<std::int64_t>(radius, shortSide / 2));
  return {x, y, w, h, r};
}

// Settles a pixel by whole-number tests where it can, and samples just those that an arc may
// cross. The order matters: the corner arithmetic further down holds only for pixels that are
// inside the rectangle and outside both straight bands.
int roundRectCount(std::int32_t X, std::int32_t Y, const RoundRectShape &s) {
  // And 2. No shape, or the pixel misses its rectangle.
  if (s.w <= 0 || s.h <= 0) return 0;
  if (s.x >= X + 1 || s.y >= Y + 1 || X >= s.x + s.w || Y >= s.y + s.h) return 0;
  const std::int64_t R = s.radius;
  // Square corners.
  if (R == 0) return X >= s.x && Y >= s.y && X + 1 <= s.x + s.w && Y + 1 <= s.y + s.h ? 16 : 0;
  // The straight bands.
  if (X >= s.x + R && X + 1 <= s.x + s.w - R) return 16;
  // Edges and radius are whole numbers, so a pixel lies wholly in a band or wholly out of it: y =
  // 0, h = 10 and R = 3 make rows 3 to 6 the band.
  if (Y >= s.y + R && Y + 1 <= s.y + s.h - R) return 16;
  // The corner's centre.
  const std::int64_t cx = s.x + R > X ? s.x + R : s.x + s.w - R;
  // The bands are settled by now, so a pixel that does not lie before the first centre belongs to
  // the second: with y = 0, h = 10 and R = 3, row 1 uses centre 3 and row 8 uses centre 7.
  const std::int64_t cy = s.y + R > Y ? s.y + R : s.y + s.h - R;
  // The nearest point of the pixel outside the circle: nothing.
  const std::int64_t nx = std::clamp<std::int64_t>(cx, X, X + 1) - cx;
  const std::int64_t ny = std::clamp<std::int64_t>(cy, Y, Y + 1) - cy;
  // Squares are compared in integers, so no root and no rounding enters. A pixel that just touches
  // the circle passes on to the next tests.
  if (nx * nx + ny * ny > R * R) return 0;
  // The farthest corner inside: everything.
  const std::int64_t fx = (std::llabs(X - cx) > std::llabs(X + 1 - cx) ? X : X + 1) - cx;
  const std::int64_t fy = (std::llabs(Y - cy) > std::llabs(Y + 1 - cy) ? Y : Y + 1) - cy;
  // With R = 3 and centre (3, 3), pixel (1, 0) has its nearest corner at 1 + 4 = 5 and its
  // farthest at 4 + 9 = 13 against 9. It is neither out nor full, and the sampling below finds 9
  // hits.
  if (fx * fx + fy * fy <= R * R) return 16;
  // Sampled.
  const double x0 = static_cast<double>(s.x);
  const double y0 = static_cast<double>(s.y);
  const double x1 = static_cast<double>(s.x + s.w);
  const double y1 = static_cast<double>(s.y + s.h);
  const double r = static_cast<double>(R);
  // A sample is judged as a point: outside the half-open rectangle it misses, in either band it
  // hits, and otherwise it is measured against the circle of its own corner, the edge included.
  int hits = 0;
  for (double oy : kSampleOffsets) {
    const double sy = Y + oy;
    for (double ox : kSampleOffsets) {
      const double sx = X + ox;
      if (!(x0 <= sx && sx < x1 && y0 <= sy && sy < y1)) continue;
      if (x0 + r <= sx && sx < x1 - r) {
        ++hits;
        continue;
      }
      if (y0 + r <= sy && sy < y1 - r) {
        ++hits;
        continue;
      }
      const double ccx = sx < x0 + r ? x0 + r : x1 - r;
      const double ccy = sy < y0 + r ? y0 + r : y1 - r;
      if ((sx - ccx) * (sx - ccx) + (sy - ccy) * (sy - ccy) <= r * r) ++hits;
    }
  }
  return hits;
}

// Subtracting the counts is enough because the inner shape lies within the outer one, so each
// inner hit is an outer hit too: 16 outer and 9 inner hits leave 7. An empty inner shape counts 0
// and leaves the outline solid.
int strokeRoundRectCount(std::int32_t X, std::int32_t Y, const RoundRectShape &outer, const RoundRectShape &inner) {
  const int outerCount = roundRectCount(X, Y, outer);
  if (outerCount <= 0) return 0;
  const int innerCount = roundRectCount(X, Y, inner);
  return std::clamp(outerCount - innerCount, 0, 16);
}

// Taking the line width off the radius keeps the corner centres of both shapes together, so the
// line is equally thick around a corner. With w = 20, h = 10, radius 6 and a line of 2, the outer
// radius is cut to 5 and the inner one is min(4, 6 / 2) = 3; both centres lie 5 from the outer
// edge.
RoundRectShape innerRoundRect(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t radius,
                              std::int32_t lineWidth) {
  // A line width below 1 counts as 1. The inner width or height may come out zero or negative, and
  // roundRectCount then reports no hits.
  const std::int64_t lw = std::max(lineWidth, 1);
  const std::int64_t iw = static_cast<std::int64_t>(w) - 2 * lw;
  const std::int64_t ih = static_cast<std::int64_t>(h) - 2 * lw;
  const std::int64_t shortSide = std::min(iw, ih);
  const std::int64_t r = std::max<std::int64_t>(0, std::min<std::int64_t>(static_cast<std::int64_t>(radius) - lw, shortSide / 2));
  return {x + lw, y + lw, iw, ih, r};
}

// The oval is held as its bounding box. The centre may fall on half a pixel, so the functions
// below derive it in doubles.
struct OvalShape {
  std::int32_t x, y, w, h;
};

// The result is the squared distance from the centre in units of the half axes: below 1 inside, 1
// on the edge. For a 10 by 4 oval at the origin, point (10, 2) gives 1 + 0 = 1. It divides by both
// half axes, so callers must rule out a zero width or height first.
inline double ovalDistance(double px, double py, const OvalShape &o) {
  const double rx = o.w / 2.0;
  const double ry = o.h / 2.0;
  const double dx = (px - (o.x + rx)) / rx;
  const double dy = (py - (o.y + ry)) / ry;
  return dx * dx + dy * dy;
}

// The size test comes first and keeps the division by zero out. An empty oval therefore holds no
// point, which strokeOvalCount relies on when the line fills the oval.
inline bool inOval(double px, double py, const OvalShape &o) {
  return o.w > 0 && o.h > 0 && ovalDistance(px, py, o) <= 1.0;
}

// Tries the nearest and farthest points of the pixel before sampling. For a 4 by 4 oval at the
// origin, pixel (0, 0) has its nearest point at 0.5 and its farthest at 2, so it is sampled and
// gets 6 hits.
int ovalCount(std::int32_t X, std::int32_t Y, const OvalShape &o) {
  if (o.w <= 0 || o.h <= 0) return 0;
  const double cx = o.x + o.w / 2.0;
  const double cy = o.y + o.h / 2.0;
  // The distance is a sum of one x term and one y term, so clamping the centre on each axis alone
  // gives the nearest point of the pixel.
  const double nearX = std::clamp(cx, static_cast<double>(X), static_cast<double>(X) + 1);
  const double nearY = std::clamp(cy, static_cast<double>(Y), static_cast<double>(Y) + 1);
  if (ovalDistance(nearX, nearY, o) > 1.0) return 0;
  // The corner away from the centre on each axis is the farthest point. If it lies in the oval the
  // whole pixel does. With the centre exactly at the middle, both sides are equally far and either
  // will do.
  const double farX = cx < X + 0.5 ? static_cast<double>(X) + 1 : static_cast<double>(X);
  const double farY = cy < Y + 0.5 ? static_cast<double>(Y) + 1 : static_cast<double>(Y);
  if (ovalDistance(farX, farY, o) <= 1.0) return 16;
  int hits = 0;
  for (double oy : kSampleOffsets) {
    for (double ox : kSampleOffsets) {
      if (inOval(X + ox, Y + oy, o)) ++hits;
    }
  }
  return hits;
}

// The oval inside an outline; an empty one when the line fills the oval.
OvalShape innerOval(const OvalShape &o, std::int32_t lineWidth) {
  // A 10 by 6 oval with a line of 2 leaves a 6 by 2 oval moved in by 2. With a line of 3 the
  // height becomes 0 and the empty oval is returned. The 64-bit sums keep a huge line width from
  // overflowing when doubled.
  const std::int64_t lw = std::max(lineWidth, 1);
  const std::int64_t w = static_cast<std::int64_t>(o.w) - 2 * lw;
  const std::int64_t h = static_cast<std::int64_t>(o.h) - 2 * lw;
  if (w <= 0 || h <= 0) return {0, 0, 0, 0};
  return {static_cast<std::int32_t>(o.x + lw), static_cast<std::int32_t>(o.y + lw), static_cast<std::int32_t>(w),
          static_cast<std::int32_t>(h)};
}

// A run end as an int32 column, however far off the oval lies.
std::int32_t columnOf(double value) { return static_cast<std::int32_t>(std::clamp(value, -2147483648.0, 2147483647.0)); }

// Coverage of the line between two ovals. The two early results hold only for a pixel wholly
// inside the outer oval; the others are counted sample by sample as in the outer and not in the
// inner oval, which also handles a pixel that both edges cross.
int strokeOvalCount(std::int32_t X, std::int32_t Y, const OvalShape &outer, const OvalShape &inner) {
  const int outerCount = ovalCount(X, Y, outer);
  if (outerCount <= 0) return 0;
  const int innerCount = ovalCount(X, Y, inner);
  if (outerCount >= 16) {
    if (innerCount <= 0) return 16;
    if (innerCount >= 16) return 0;
  }
  int hits = 0;
  for (double oy : kSampleOffsets) {
    for (double ox : kSampleOffsets) {
      const double sx = X + ox;
      const double sy = Y + oy;
      if (inOval(sx, sy, outer) && !inOval(sx, sy, inner)) ++hits;
    }
  }
  return hits;
}

// Projects the point onto the segment and measures to the closest point found. From (0, 0) to (10,
// 0), point (13, 4) projects to t = 1.3, which is cut to 1, and the distance is 5.
double segmentDistance(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax;
  const double dy = by - ay;
  const double lengthSquared = dx * dx + dy * dy;
  // A segment of no length would divide by zero below. It is measured as a point, so a line with
  // equal ends draws a round dot.
  if (lengthSquared <= 0) {
    const double ex = px - ax;
    const double ey = py - ay;
    return std::sqrt(ex * ex + ey * ey);
  }
  double t = ((px - ax) * dx + (py - ay) * dy) / lengthSquared;
  // Cutting t to the segment makes the distance beyond an end run to the end point itself, which
  // gives widened lines round ends and round joints.
  t = std::clamp(t, 0.0, 1.0);
  const double ex = px - (ax + t * dx);
  const double ey = py - (ay + t * dy);
  return std::sqrt(ex * ex + ey * ey);
}

// The centre line of a stroke. Its half width is passed beside it, since the segments of a
// polyline share one.
struct Segment {
  double ax, ay, bx, by;
};

// Coverage of a pixel by segments widened to `half` each side.
int segmentsCount(std::int32_t X, std::int32_t Y, const Segment *segments, std::size_t count, double half) {
  // One distance from the centre settles most pixels away from the edge, because no sample's
  // distance can differ from the centre's by more than kSampleReach.
  const double centreX = X + 0.5;
  const double centreY = Y + 0.5;
  bool near = false;
  for (std::size_t i = 0; i < count; ++i) {
    const Segment &s = segments[i];
    const double d = segmentDistance(centreX, centreY, s.ax, s.ay, s.bx, s.by);
    // With a half width of 1, a centre within 0.4696 of a segment means full cover, and one
    // farther than 1.5304 from every segment means none. A pixel that is merely near does not end
    // the loop, as a later segment may still cover it wholly.
    if (d + kSampleReach <= half) return 16;
    if (d <= half + kSampleReach) near = true;
  }
  if (!near) return 0;
  int hits = 0;
  for (double oy : kSampleOffsets) {
    for (double ox : kSampleOffsets) {
      const double sx = X + ox;
      const double sy = Y + oy;
      for (std::size_t i = 0; i < count; ++i) {
        const Segment &s = segments[i];
        if (segmentDistance(sx, sy, s.ax, s.ay, s.bx, s.by) <= half) {
          ++hits;
          // A sample counts once however many segments reach it. Without this, translucent joints
          // and crossings would come out darker, and the count could pass 16.
          break;
        }
      }
    }
  }
  return hits;
}

// The columns a segment widened to `half` can reach within the rows
// [rowTop, rowBottom); false when it reaches none of them.
bool segmentColumns(const Segment &s, double half, double rowTop, double rowBottom, double &minX, double &maxX) {
  // The rows are widened by half and the segment is cut to the part within them. For (0, 0) to
  // (10, 10), half 1 and rows 4 to 5, the limits are 3 and 6, t runs from 0.3 to 0.6, and the
  // columns are 2 to 7. This is a bound, not coverage: segmentsCount still decides each pixel.
  const double low = rowTop - half;
  const double high = rowBottom + half;
  double t0 = 0;
  double t1 = 1;
  const double dy = s.by - s.ay;
  // A level segment has no slope to divide by. It either lies within the widened rows with its
  // full length or misses them.
  if (dy == 0) {
    if (s.ay < low || s.ay > high) return false;
  } else {
    double ta = (low - s.ay) / dy;
    double tb = (high - s.ay) / dy;
    // A segment that runs upwards meets the lower limit last, so the two parameters are put in
    // order before they are cut to 0 and 1.
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
    if (!(t0 <= t1)) return false;
  }
  const double xa = s.ax + t0 * (s.bx - s.ax);
  const double xb = s.ax + t1 * (s.bx - s.ax);
  minX = std::min(xa, xb) - half;
  maxX = std::max(xa, xb) + half;
  return true;
}

// ---------------------------------------------------------------------------
// Set-up and the pixel writer

// Steps common to every rasteriser: the clip, the box and the target.
bool beginShape(RasterTarget &target, Dc *dc, std::int32_t boxLeft, std::int32_t boxTop, std::int32_t boxRight,
                std::int32_t boxBottom) {
  // The box only limits where pixels may be written and does not define the shape, so a box
  // smaller than the shape cuts it off. A false result means there is nothing to draw on, and the
  // caller must not use the target.
  if (dc == nullptr) return false;
  const ClipBox clip = dc->clipBox();
  if (clip.type == RegionType::Error) return false;
  // Box edges are inclusive while the clip's right and bottom are exclusive, hence the 1 taken
  // off. A box of 0 to 9 against a clip of 5 to 8 leaves columns 5 to 7, a width of 3.
  const std::int64_t left = std::max<std::int64_t>(boxLeft, clip.box.left);
  const std::int64_t right = std::min<std::int64_t>(boxRight, static_cast<std::int64_t>(clip.box.right) - 1);
  const std::int64_t top = std::max<std::int64_t>(boxTop, clip.box.top);
  const std::int64_t bottom = std::min<std::int64_t>(boxBottom, static_cast<std::int64_t>(clip.box.bottom) - 1);
  const std::int64_t width = right - left + 1;
  const std::int64_t height = bottom - top + 1;
  if (width <= 0 || height <= 0) return false;
  // A complex clip is not a plain rectangle, so cutting the box does not honour it. Direct writes
  // are then refused, and the pixels return through a blit, to which the clip region applies.
  return prepareRasterTarget(target, dc, static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                             static_cast<std::int32_t>(width), static_cast<std::int32_t>(height),
                             clip.type != RegionType::Complex);
}

// Blends colours into the target's pixels by coverage.
class PixelWriter {
public:
  // Takes its colour from one of two sources: a given solid colour wins, otherwise the ramp must
  // not be null, since it is read here. A ramp that is no gradient is treated as a solid colour
  // too, which avoids a lookup per pixel.
  PixelWriter(RasterTarget &target, const ColorRamp *ramp, const RgbaColor *solid)
      : target_(target), ramp_(ramp) {
    if (solid != nullptr) {
      solid_ = true;
      color_ = *solid;
    } else if (!ramp->isGradient) {
      solid_ = true;
      color_ = ramp->solidColor;
    }
    if (solid_) {
      // A colour that is unset or fully transparent makes cover and coverRun return without
      // touching a pixel.
      usable_ = color_.isSet && color_.alpha > 0;
      // The opacity for each possible count is worked out once: alpha 0.5 at 8 hits gives 0.25.
      // Index 16 is the plain alpha, which coverRun uses.
      for (int k = 0; k <= 16; ++k) levels_[k] = color_.alpha * (k / 16.0);
    }
    // The back buffer is addressed by the same coordinates as the shape, while the scratch copy
    // starts at the corner of the box. Subtracting the origin lets the row functions use shape
    // coordinates for both.
    originX_ = target.direct ? 0 : target.left;
    originY_ = target.direct ? 0 : target.top;
  }

  // The four limits are inclusive, so loops over them run with <=: left 5 and width 3 make right
  // 7.
  std::int32_t left() const { return target_.left; }
  std::int32_t right() const { return target_.left + target_.width - 1; }
  std::int32_t top() const { return target_.top; }
  std::int32_t bottom() const { return target_.top + target_.height - 1; }

  // Blends the colour of pixel (X, Y) at `count` sixteenths of coverage.
  void cover(std::int32_t X, std::int32_t Y, int count) {
    if (count <= 0) return;
    if (count > 16) count = 16;
    // The position is not checked here. Callers must keep X and Y within the limits above, or the
    // address falls outside the box.
    std::uint8_t *pixel = address(X, Y);
    if (solid_) {
      if (!usable_) return;
      blend(pixel, color_, levels_[count]);
      return;
    }
    const RgbaColor &color = sampleColorRamp(*ramp_, X, Y);
    // A gradient may be transparent in places, so its colour is tested at each pixel and not once
    // as for a solid one.
    if (!color.isSet || color.alpha <= 0) return;
    blend(pixel, color, color.alpha * (count / 16.0));
  }

  // Covers the pixels [start, end] of row Y wholly.
  void coverRun(std::int32_t Y, std::int32_t start, std::int32_t end) {
    // Only the columns are cut to the target, so the caller must pass a row between top and
    // bottom. An empty run returns before any address is formed.
    start = std::max(start, left());
    end = std::min(end, right());
    if (start > end) return;
    if (solid_) {
      if (!usable_) return;
      const double a = levels_[16];
      std::uint8_t *pixel = address(start, Y);
      // The same limit as in blend: from here on the old pixel no longer matters, so whole pixels
      // are stored instead of mixed.
      if (a >= 0.999) {
        // On a little-endian machine this value lies in memory as blue, green, red, 255, the byte
        // order that blend writes. The two must stay in step.
        const std::uint32_t value = 0xFF000000u | static_cast<std::uint32_t>(color_.red & 0xFF) << 16 |
                                    static_cast<std::uint32_t>(color_.green & 0xFF) << 8 |
                                    static_cast<std::uint32_t>(color_.blue & 0xFF);
        for (std::int32_t X = start; X <= end; ++X, pixel += 4) std::memcpy(pixel, &value, 4);
        return;
      }
      for (std::int32_t X = start; X <= end; ++X, pixel += 4) blend(pixel, color_, a);
      return;
    }
    // A gradient can change from column to column, so the run falls back to cover with full
    // coverage.
    for (std::int32_t X = start; X <= end; ++X) cover(X, Y, 16);
  }

private:
  // The stride counts pixels, not bytes, so the factor 4 applies to the whole sum. It must be the
  // stride and not the box width, because the bitmap may be wider than the box.
  std::uint8_t *address(std::int32_t X, std::int32_t Y) const {
    return target_.pixels +
           (static_cast<std::size_t>(Y - originY_) * static_cast<std::size_t>(target_.stride) +
            static_cast<std::size_t>(X - originX_)) *
               4;
  }

  // Adding 0.5 before the cut rounds to the nearest value: 100 under 200 at a = 0.25 gives 75 + 50
  // + 0.5 = 125.5, stored as 125. The clamp keeps a colour part outside 0 to 255 from wrapping in
  // the byte.
  static std::uint8_t mix(std::uint8_t d, std::int32_t s, double a, double keep) {
    const double value = std::trunc(d * keep + s * a + 0.5);
    return static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0));
  }

  static void blend(std::uint8_t *pixel, const RgbaColor &color, double a) {
    if (a >= 0.999) {
      pixel[0] = static_cast<std::uint8_t>(color.blue);
      pixel[1] = static_cast<std::uint8_t>(color.green);
      pixel[2] = static_cast<std::uint8_t>(color.red);
    } else {
      const double keep = 1 - a;
      pixel[0] = mix(pixel[0], color.blue, a, keep);
      pixel[1] = mix(pixel[1], color.green, a, keep);
      pixel[2] = mix(pixel[2], color.red, a, keep);
    }
    // The target counts as opaque, so the fourth byte is set to 255 whatever the colour's alpha
    // was.
    pixel[3] = 255;
  }

  // Target and ramp are borrowed, not copied, so both must outlive the writer.
  RasterTarget &target_;
  const ColorRamp *ramp_;
  bool solid_ = false;
  bool usable_ = false;
  // Meaningful only while solid_ is true; with a gradient the colour comes from the ramp.
  RgbaColor color_;
  double levels_[17] = {};
  std::int32_t originX_ = 0;
  std::int32_t originY_ = 0;
};

// Runs a shape over the box: set-up, the ramp, the rows, the copy back.
template <typename Rows>
void runShape(Dc *dc, const Paint &paint, const RgbaColor &fallback, std::int32_t boxLeft, std::int32_t boxTop,
              std::int32_t boxRight, std::int32_t boxBottom, Rows &&rows) {
  // The ramp is fetched after the set-up, so a shape that is clipped away costs no ramp. The rows
  // must be finished before commit, which copies the scratch pixels back as they stand at that
  // moment.
  RasterTarget target;
  if (!beginShape(target, dc, boxLeft, boxTop, boxRight, boxBottom)) return;
  const ColorRamp &ramp = colorRampFor(paint, fallback);
  PixelWriter writer(target, &ramp, nullptr);
  rows(writer);
  target.commit();
}

// The variant for a plain colour, with no ramp involved. An invisible colour returns before the
// target is prepared, which saves copying the box out and back.
template <typename Rows>
void runSolidShape(Dc *dc, const RgbaColor &color, std::int32_t boxLeft, std::int32_t boxTop, std::int32_t boxRight,
                   std::int32_t boxBottom, Rows &&rows) {
  if (!color.isSet || color.alpha <= 0) return;
  RasterTarget target;
  if (!beginShape(target, dc, boxLeft, boxTop, boxRight, boxBottom)) return;
  PixelWriter writer(target, nullptr, &color);
  rows(writer);
  target.commit();
}

// ---------------------------------------------------------------------------
// The rows of each shape

void roundRectRows(PixelWriter &writer, const RoundRectShape &s) {
  // Whole runs are used wherever a row or a band is known to be full, so that counting is left to
  // the corner columns.
  if (s.w <= 0 || s.h <= 0) return;
  const std::int64_t R = s.radius;
  const std::int64_t top = std::max<std::int64_t>(writer.top(), s.y);
  const std::int64_t bottom = std::min<std::int64_t>(writer.bottom(), s.y + s.h - 1);
  const std::int64_t left = std::max<std::int64_t>(writer.left(), s.x);
  const std::int64_t right = std::min<std::int64_t>(writer.right(), s.x + s.w - 1);
  // The shape may miss the box sideways; no row could then have a pixel.
  if (left > right) return;
  for (std::int64_t Y = top; Y <= bottom; ++Y) {
    const auto row = static_cast<std::int32_t>(Y);
    // Rows between the corners, and every row of a shape with square corners, are covered from
    // side to side.
    if (R == 0 || (Y >= s.y + R && Y + 1 <= s.y + s.h - R)) {
      writer.coverRun(row, static_cast<std::int32_t>(left), static_cast<std::int32_t>(right));
      continue;
    }
    // The corner columns are computed, the band between them is whole.
    const std::int64_t bandStart = std::max(left, s.x + R);
    // The end is inclusive: x = 0, w = 10 and R = 3 make the band 3 to 6. A radius of half the
    // width leaves no band, and all columns are then counted.
    const std::int64_t bandEnd = std::min(right, s.x + s.w - R - 1);
    for (std::int64_t X = left; X <= right; ++X) {
      if (X == bandStart && bandStart <= bandEnd) {
        writer.coverRun(row, static_cast<std::int32_t>(bandStart), static_cast<std::int32_t>(bandEnd));
        // The run has covered the band, so the loop goes on with the first column after it.
        // Without the jump those pixels would be blended a second time.
        X = bandEnd;
        continue;
      }
      writer.cover(static_cast<std::int32_t>(X), row, roundRectCount(static_cast<std::int32_t>(X), row, s));
    }
  }
}

// Walks the outer shape and jumps over the columns that the inner shape surely fills. The jump
// only saves work, because the count for such a pixel is 0 anyway.
void strokeRoundRectRows(PixelWriter &writer, const RoundRectShape &outer, const RoundRectShape &inner) {
  if (outer.w <= 0 || outer.h <= 0) return;
  const std::int64_t top = std::max<std::int64_t>(writer.top(), outer.y);
  const std::int64_t bottom = std::min<std::int64_t>(writer.bottom(), outer.y + outer.h - 1);
  const std::int64_t left = std::max<std::int64_t>(writer.left(), outer.x);
  const std::int64_t right = std::min<std::int64_t>(writer.right(), outer.x + outer.w - 1);
  for (std::int64_t Y = top; Y <= bottom; ++Y) {
    const auto row = static_cast<std::int32_t>(Y);
    // The columns the inner shape covers wholly (nothing of the outline).
    std::int64_t holeStart = 1;
    // A start of 1 and an end of 0 form an empty hole, which stays for rows above or below the
    // inner shape.
    std::int64_t holeEnd = 0;
    if (inner.w > 0 && inner.h > 0 && Y >= inner.y && Y + 1 <= inner.y + inner.h) {
      const std::int64_t Ri = inner.radius;
      // Between its corners the inner shape is full across its width. In a corner row only the
      // part between the arcs is: inner x = 2, w = 16 and radius 3 give the hole 5 to 14.
      if (Ri == 0 || (Y >= inner.y + Ri && Y + 1 <= inner.y + inner.h - Ri)) {
        holeStart = inner.x;
        holeEnd = inner.x + inner.w - 1;
      } else {
        holeStart = inner.x + Ri;
        holeEnd = inner.x + inner.w - Ri - 1;
      }
    }
    for (std::int64_t X = left; X <= right; ++X) {
      // If the hole begins left of the box, X does not meet its start, and the hole's pixels are
      // counted one by one to 0.
      if (X == holeStart && holeStart <= holeEnd) {
        X = holeEnd;
        continue;
      }
      const auto column = static_cast<std::int32_t>(X);
      writer.cover(column, row, strokeRoundRectCount(column, row, outer, inner));
    }
  }
}

// Finds for each row the columns that any segment can reach, then counts those pixels against all
// segments together, so that overlapping segments are blended once.
void segmentRows(PixelWriter &writer, const std::vector<Segment> &segments, double half) {
  if (segments.empty()) return;
  for (std::int32_t Y = writer.top(); Y <= writer.bottom(); ++Y) {
    double minX = std::numeric_limits<double>::infinity();
    double maxX = -std::numeric_limits<double>::infinity();
    for (const Segment &s : segments) {
      double a = 0;
      double b = 0;
      if (segmentColumns(s, half, Y, static_cast<double>(Y) + 1, a, b)) {
        minX = std::min(minX, a);
        maxX = std::max(maxX, b);
      }
    }
    // When no segment reaches the row the two infinities are still in place and the test fails.
    if (!(minX <= maxX)) continue;
    // The extra column on each side allows for rounding. Cutting to the box happens in doubles,
    // before the conversion, so ends far outside the int32 range do no harm.
    const double start = std::max(std::floor(minX) - 1, static_cast<double>(writer.left()));
    const double end = std::min(std::floor(maxX) + 1, static_cast<double>(writer.right()));
    if (start > end) continue;
    for (auto X = static_cast<std::int32_t>(start); X <= static_cast<std::int32_t>(end); ++X) {
      writer.cover(X, Y, segmentsCount(X, Y, segments.data(), segments.size(), half));
    }
  }
}

// The first pixel X at or after `estimate` whose sample X + offset is not
// below `edge`, settled on exact comparisons.
std::int64_t firstSampleAtOrAfter(double edge, double offset) {
  // For an edge at 10.3, the sample at 0.375 is first met in pixel 10 (10.375), the one at 0.125
  // in pixel 11 (11.125). Each sample column therefore has its own start and end along an edge.
  double guess = std::ceil(edge - offset);
  if (guess < -4e15) guess = -4e15;
  if (guess > 4e15) guess = 4e15;
  auto X = static_cast<std::int64_t>(guess);
  while (static_cast<double>(X - 1) + offset >= edge) --X;
  while (static_cast<double>(X) + offset < edge) ++X;
  return X;
}

// One edge of a polygon, from point j to point i of its ring.
struct PolygonEdge {
  double xi, yi, xj, yj;
};

// The edges of rings of `counts` points each, their x, y pairs one after
// another in `points`; rings of fewer than three points are left out.
template <typename Coordinate>
std::vector<PolygonEdge> ringEdges(const std::vector<Coordinate> &points, const std::uint32_t *counts,
                                   std::size_t ringCount) {
  std::vector<PolygonEdge> edges;
  std::size_t first = 0;
  for (std::size_t r = 0; r < ringCount; ++r) {
    const std::size_t count = counts[r];
    // If the counts ask for more points than there are, reading stops here and the edges of the
    // earlier rings are kept.
    if (2 * (first + count) > points.size()) break;
    if (count >= 3) {
      // Starting j at the last point makes the first edge the closing one, so callers need not
      // repeat the first point. A ring gives as many edges as it has points.
      for (std::size_t i = 0, j = count - 1; i < count; j = i++) {
        edges.push_back({static_cast<double>(points[2 * (first + i)]), static_cast<double>(points[2 * (first + i) + 1]),
                         static_cast<double>(points[2 * (first + j)]), static_cast<double>(points[2 * (first + j) + 1])});
      }
    }
    // Rings that are too short are stepped over as well; otherwise the following rings would read
    // the wrong points.
    first += count;
  }
  return edges;
}

// The even-odd fill of the edges: a sample is inside when an odd number of
// edges cross its row to its right.
void edgeRows(PixelWriter &writer, const std::vector<PolygonEdge> &edges) {
  // A usable ring gives at least three edges, so fewer means there is nothing to fill.
  if (edges.size() < 3) return;
  const std::int32_t left = writer.left();
  const std::int32_t width = writer.right() - left + 1;
  // Holds changes rather than counts: 1 is added where a run begins and taken off just after it
  // ends. The extra slot takes the end of a run that reaches the right edge of the box.
  std::vector<int> hits(static_cast<std::size_t>(width) + 1);
  std::vector<double> crossings;
  for (std::int32_t Y = writer.top(); Y <= writer.bottom(); ++Y) {
    std::fill(hits.begin(), hits.end(), 0);
    bool any = false;
    for (double oy : kSampleOffsets) {
      const double py = Y + oy;
      crossings.clear();
      for (const PolygonEdge &edge : edges) {
        const double xi = edge.xi;
        const double yi = edge.yi;
        const double xj = edge.xj;
        const double yj = edge.yj;
        // One end must lie strictly below the sample row and the other not, so a corner on the row
        // counts for one of two edges that pass through it, and a level edge is left out. That
        // also keeps yj - yi from being zero.
        if ((yi > py) != (yj > py)) crossings.push_back((xj - xi) * (py - yi) / (yj - yi) + xi);
      }
      if (crossings.size() < 2) continue;
      std::sort(crossings.begin(), crossings.end());
      // A sample is inside when an odd number of crossings lie right of it:
      // with an even count, when it lies in [c0, c1), [c2, c3), ...
      for (std::size_t k = 0; k + 1 < crossings.size(); k += 2) {
        // Crossings at 2.0 and 4.5 cover columns 2 to 4 for offsets 0.125 and 0.375, but only 2
        // and 3 for the other two. Column 4 thus gets 2 of the 4 hits of this sample row.
        for (double ox : kSampleOffsets) {
          const std::int64_t from = std::max<std::int64_t>(firstSampleAtOrAfter(crossings[k], ox), left);
          const std::int64_t to = std::min<std::int64_t>(firstSampleAtOrAfter(crossings[k + 1], ox),
                                                         static_cast<std::int64_t>(left) + width);
          if (from >= to) continue;
          hits[static_cast<std::size_t>(from - left)] += 1;
          hits[static_cast<std::size_t>(to - left)] -= 1;
          any = true;
        }
      }
    }
    if (!any) continue;
    // The running sum turns the changes back into hits per column. Four sample rows with four
    // offsets each keep it within 16.
    int running = 0;
    for (std::int32_t k = 0; k < width; ++k) {
      running += hits[static_cast<std::size_t>(k)];
      if (running > 0) writer.cover(left + k, Y, running);
    }
  }
}

void polygonRows(PixelWriter &writer, const std::vector<std::int32_t> &points) {
  // The points are x, y pairs in one list forming a single ring; an odd value at the end is
  // ignored by the division.
  const auto count = static_cast<std::uint32_t>(points.size() / 2);
  if (count < 3) return;
  edgeRows(writer, ringEdges(points, &count, 1));
}

void ovalRows(PixelWriter &writer, const OvalShape &o) {
  for (std::int32_t Y = writer.top(); Y <= writer.bottom(); ++Y) {
    // The span is 2 columns too wide on each side so that no hit is lost. The surplus pixels count
    // 0, which cover ignores.
    const auto span = ovalRowSpan(Y, o.x, o.y, o.w, o.h, 2);
    if (!span) continue;
    const std::int32_t start = std::max(span->first, writer.left());
    const std::int32_t end = std::min(span->second, writer.right());
    for (std::int32_t X = start; X <= end; ++X) writer.cover(X, Y, ovalCount(X, Y, o));
  }
}

void ringRows(PixelWriter &writer, const OvalShape &o, std::int32_t lineWidth) {
  const OvalShape inner = innerOval(o, lineWidth);
  std::vector<std::pair<std::int32_t, std::int32_t>> spans;
  spans.reserve(2);
  for (std::int32_t Y = writer.top(); Y <= writer.bottom(); ++Y) {
    // The list is cleared and refilled for each row, so one vector serves them all. It gets at
    // most two runs, left and right of the hole.
    ringRowSpans(Y, writer.left(), writer.right(), o.x, o.y, o.w, o.h, lineWidth, spans);
    for (const auto &[start, end] : spans) {
      for (std::int32_t X = start; X <= end; ++X) writer.cover(X, Y, strokeOvalCount(X, Y, o, inner));
    }
  }
}

// Turns n points into n - 1 segments, and one more when closed. Fewer than two points or an odd
// number of values give none, which draws nothing.
std::vector<Segment> polylineSegments(const std::vector<double> &points, bool closed) {
  std::vector<Segment> segments;
  if (points.size() < 4 || points.size() % 2 != 0) return segments;
  const std::size_t count = points.size() / 2;
  for (std::size_t i = 0; i + 1 < count; ++i) {
    segments.push_back({points[2 * i], points[2 * i + 1], points[2 * i + 2], points[2 * i + 3]});
  }
  // Two points are not closed, as the way back would repeat the same segment.
  if (closed && count >= 3) {
    segments.push_back({points[2 * count - 2], points[2 * count - 1], points[0], points[1]});
  }
  return segments;
}

} // namespace

// ---------------------------------------------------------------------------
// Targets

bool prepareRasterTarget(RasterTarget &target, Dc *dc, std::int32_t left, std::int32_t top, std::int32_t width,
                         std::int32_t height, bool allowDirect) {
  // The box.
  if (dc == nullptr || width <= 0 || height <= 0) return false;
  // These fields are set before a target is found, so after a false result the object is partly
  // filled and must not be drawn to.
  target.deviceContext = dc;
  target.left = left;
  target.top = top;
  target.width = width;
  target.height = height;
  // The back buffer itself.
  ActiveBackBuffer &active = activeBackBuffer();
  // Direct writing needs the same device context and a box wholly inside the buffer, because the
  // writer does not check its addresses.
  if (allowDirect && dc == active.dc && active.pixels != nullptr && left >= 0 && top >= 0 &&
      static_cast<std::int64_t>(left) + width <= active.width &&
      static_cast<std::int64_t>(top) + height <= active.height) {
    // GDI may hold drawing calls back. They must reach the bitmap before its pixels are read and
    // written here, or they would land on top later. Clearing the flag spares the next shape a
    // needless flush.
    if (active.needsFlush) {
      GdiFlush();
      active.needsFlush = false;
    }
    target.bufferContext = dc;
    target.pixels = active.pixels;
    target.stride = active.width;
    target.direct = true;
    return true;
  }
  // A scratch copy of the box.
  ScratchBitmap &scratch = scratchBitmapFor(dc, width, height);
  // The bitmap may be larger than asked for, but not smaller. If it could not be made, the shape
  // is not drawn.
  if (!scratch.dc || !scratch.bitmap || scratch.pixels == nullptr || scratch.width < width ||
      scratch.height < height) {
    return false;
  }
  // Partly covered pixels are mixed with what is already there, so the present content of the box
  // is copied in first. The flush makes sure that this copy is complete before the pixels are
  // touched.
  bitBlt(*scratch.dc, 0, 0, width, height, *dc, left, top);
  GdiFlush();
  // The context is borrowed; the scratch bitmap goes on owning it.
  target.bufferContext = scratch.dc.get();
  target.pixels = scratch.pixels;
  // The stride is the bitmap's own width, not that of the box, since the two may differ.
  target.stride = scratch.width;
  target.direct = false;
  return true;
}

void RasterTarget::commit() {
  // Direct drawing is already in place, and a target that was never prepared has no contexts to
  // copy between.
  if (direct || deviceContext == nullptr || bufferContext == nullptr) return;
  // The whole box goes back. Pixels the shape did not touch still hold the content copied in
  // before, so they return unchanged.
  bitBlt(*deviceContext, left, top, width, height, *bufferContext, 0, 0);
  noteDrawnThroughDc(deviceContext);
}

// ---------------------------------------------------------------------------
// Coverage functions

double strokeRectCoverage(std::int32_t X, std::int32_t Y, std::int32_t x, std::int32_t y, std::int32_t w,
                          std::int32_t h, std::int32_t lineWidth) {
  // The edges lie on whole pixels, so the result is 0 or 1 and nothing between.
  return strokeRectCount(X, Y, x, y, w, h, lineWidth) / 16.0;
}

double pointSegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
  return segmentDistance(px, py, ax, ay, bx, by);
}

// Widths below 1 are drawn as 1, the same rule as in rasterizeLineF. For a line along y = 0.5 with
// width 1, a pixel of row 0 between its ends has each sample within 0.375 of it, which gives 1.
double lineCoverage(std::int32_t X, std::int32_t Y, double ax, double ay, double bx, double by, double lineWidth) {
  const Segment segment{ax, ay, bx, by};
  return segmentsCount(X, Y, &segment, 1, std::max(lineWidth, 1.0) / 2) / 16.0;
}

double polylineCoverage(std::int32_t X, std::int32_t Y, const std::vector<double> &points, bool closed,
                        double lineWidth) {
  const std::vector<Segment> segments = polylineSegments(points, closed);
  if (segments.empty()) return 0;
  return segmentsCount(X, Y, segments.data(), segments.size(), std::max(lineWidth, 1.0) / 2) / 16.0;
}

// Tests each sample by itself, flipping inside for every edge that crosses its row strictly to its
// right. This is the rule edgeRows applies with sorted crossings, so a change to one must be made
// in the other.
double polygonCoverage(std::int32_t X, std::int32_t Y, const std::vector<std::int32_t> &points) {
  const std::size_t count = points.size() / 2;
  if (count < 3) return 0;
  int hits = 0;
  for (double oy : kSampleOffsets) {
    for (double ox : kSampleOffsets) {
      const double px = X + ox;
      const double py = Y + oy;
      bool inside = false;
      for (std::size_t i = 0, j = count - 1; i < count; j = i++) {
        const double xi = points[2 * i];
        const double yi = points[2 * i + 1];
        const double xj = points[2 * j];
        const double yj = points[2 * j + 1];
        if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) inside = !inside;
      }
      if (inside) ++hits;
    }
  }
  return hits / 16.0;
}

// The edges of all rings flip the same flag, so a ring inside another cuts a hole whichever way it
// runs. The edge list is rebuilt on each call, which suits single pixels rather than whole shapes.
double pathCoverage(std::int32_t X, std::int32_t Y, const std::vector<double> &points,
                    const std::vector<std::uint32_t> &ringCounts) {
  const std::vector<PolygonEdge> edges = ringEdges(points, ringCounts.data(), ringCounts.size());
  int hits = 0;
  for (double oy : kSampleOffsets) {
    for (double ox : kSampleOffsets) {
      const double px = X + ox;
      const double py = Y + oy;
      bool inside = false;
      for (const PolygonEdge &edge : edges) {
        if ((edge.yi > py) != (edge.yj > py) && px < (edge.xj - edge.xi) * (py - edge.yi) / (edge.yj - edge.yi) + edge.xi) {
          inside = !inside;
        }
      }
      if (inside) ++hits;
    }
  }
  return hits / 16.0;
}

double roundRectCoverage(std::int32_t X, std::int32_t Y, std::int32_t x, std::int32_t y, std::int32_t w,
                         std::int32_t h, std::int32_t radius) {
  return roundRectCount(X, Y, roundRectShape(x, y, w, h, radius)) / 16.0;
}

double strokeRoundRectCoverage(std::int32_t X, std::int32_t Y, std::int32_t x, std::int32_t y, std::int32_t w,
                               std::int32_t h, std::int32_t radius, std::int32_t lineWidth) {
  return strokeRoundRectCount(X, Y, roundRectShape(x, y, w, h, radius),
                              innerRoundRect(x, y, w, h, radius, lineWidth)) /
         16.0;
}

// An empty box returns 2, a value beyond the edge's 1, instead of dividing by zero. The distance
// is squared, so 4 means twice as far from the centre as the edge.
double ovalNormalizedDistance(double px, double py, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
  if (w <= 0 || h <= 0) return 2;
  return ovalDistance(px, py, {x, y, w, h});
}

bool pointInOval(double px, double py, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
  return inOval(px, py, {x, y, w, h});
}

double ovalCoverage(std::int32_t X, std::int32_t Y, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
  return ovalCount(X, Y, {x, y, w, h}) / 16.0;
}

double strokeOvalCoverage(std::int32_t X, std::int32_t Y, std::int32_t x, std::int32_t y, std::int32_t w,
                          std::int32_t h, std::int32_t lineWidth) {
  const OvalShape outer{x, y, w, h};
  return strokeOvalCount(X, Y, outer, innerOval(outer, lineWidth)) / 16.0;
}

// Gives the inclusive columns of one pixel row, widened by a positive pad or narrowed by a
// negative one, or nothing. For a 10 by 10 oval at the origin, row 1 gives -2 to 11 with pad 2 and
// 3 to 6 with pad -2. The run may leave the oval's box, so callers cut it to theirs.
std::optional<std::pair<std::int32_t, std::int32_t>> ovalRowSpan(std::int32_t row, std::int32_t x, std::int32_t y,
                                                                 std::int32_t w, std::int32_t h, std::int32_t pad) {
  if (w <= 0 || h <= 0) return std::nullopt;
  const double rx = w / 2.0;
  const double ry = h / 2.0;
  const double cy = y + ry;
  // The run is measured on the sample row where the oval is widest (pad
  // outwards: every sample that hits lies within it) or narrowest (pad
  // inwards: every sample of the run hits).
  const double first = row + kSampleOffsets[0];
  const double last = row + kSampleOffsets[3];
  double sampleY;
  if (pad >= 0) {
    sampleY = std::clamp(cy, first, last);
  } else {
    sampleY = std::abs(first - cy) > std::abs(last - cy) ? first : last;
  }
  const double v = (sampleY - cy) / ry;
  // For an outward pad no sample row of this pixel row meets the oval; for an inward one at least
  // one sample row lies outside it, so no pixel can be full.
  if (v < -1 || v > 1) return std::nullopt;
  const double half = std::sqrt(std::max(1 - v * v, 0.0)) * rx;
  const double cx = x + rx;
  const double start = std::floor(cx - half - 0.5) - pad;
  const double end = std::ceil(cx + half - 0.5) + pad;
  // Narrowing can use up a short run near the top or bottom of the oval.
  if (start > end) return std::nullopt;
  return std::make_pair(columnOf(start), columnOf(end));
}

void ringRowSpans(std::int32_t row, std::int32_t left, std::int32_t right, std::int32_t x, std::int32_t y,
                  std::int32_t w, std::int32_t h, std::int32_t lineWidth,
                  std::vector<std::pair<std::int32_t, std::int32_t>> &spans) {
  spans.clear();
  // The outer run is taken too wide and the hole too narrow. Only pixels sure to be wholly in the
  // hole are left out, and those in doubt are settled by strokeOvalCount.
  const auto outer = ovalRowSpan(row, x, y, w, h, 2);
  if (!outer) return;
  const OvalShape hole = innerOval({x, y, w, h}, lineWidth);
  const auto inner = ovalRowSpan(row, hole.x, hole.y, hole.w, hole.h, -2);
  // In 64 bits: a run may end one column past the int32 range.
  std::int64_t secondStart;
  // An outer run of -2 to 11 with a hole of 3 to 6 and a box from 0 to 20 gives the runs 0 to 2
  // and 7 to 11.
  if (inner) {
    const std::int64_t firstStart = std::max(outer->first, left);
    const std::int64_t firstEnd = std::min<std::int64_t>(right, static_cast<std::int64_t>(inner->first) - 1);
    if (firstStart <= firstEnd) {
      spans.emplace_back(static_cast<std::int32_t>(firstStart), static_cast<std::int32_t>(firstEnd));
    }
    secondStart = std::max<std::int64_t>(static_cast<std::int64_t>(inner->second) + 1, left);
  } else {
    // Without a hole in this row, because the line fills it or the row passes above or below the
    // inner oval, the outer run stays in one piece.
    secondStart = std::max(outer->first, left);
  }
  const std::int64_t secondEnd = std::min(right, outer->second);
  if (secondStart <= secondEnd) {
    spans.emplace_back(static_cast<std::int32_t>(secondStart), static_cast<std::int32_t>(secondEnd));
  }
}

// ---------------------------------------------------------------------------
// Rasterisers

void rasterizeFillRect(Dc *dc, const Paint &paint, const RgbaColor &fallback, std::int32_t boxLeft,
                       std::int32_t boxTop, std::int32_t boxRight, std::int32_t boxBottom) {
  // The box is the rectangle itself, so its pixels are covered wholly and nothing is counted.
  runShape(dc, paint, fallback, boxLeft, boxTop, boxRight, boxBottom, [](PixelWriter &writer) {
    for (std::int32_t Y = writer.top(); Y <= writer.bottom(); ++Y) writer.coverRun(Y, writer.left(), writer.right());
  });
}

void rasterizeStrokeRect(Dc *dc, const Paint &paint, const RgbaColor &fallback, std::int32_t boxLeft,
                         std::int32_t boxTop, std::int32_t boxRight, std::int32_t boxBottom, std::int32_t x,
                         std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t lineWidth) {
  runShape(dc, paint, fallback, boxLeft, boxTop, boxRight, boxBottom, [&](PixelWriter &writer) {
    const std::int64_t x0 = x;
    const std::int64_t x1 = x0 + w;
    const std::int64_t ix0 = x0 + lineWidth;
    const std::int64_t ix1 = x1 - lineWidth;
    for (std::int32_t Y = writer.top(); Y <= writer.bottom(); ++Y) {
      // The box may be taller than the rectangle, and rows outside the rectangle carry no line.
      if (Y < y || Y >= static_cast<std::int64_t>(y) + h) continue;
      const bool innerRow = Y >= static_cast<std::int64_t>(y) + lineWidth && Y < static_cast<std::int64_t>(y) + h - lineWidth;
      // Cuts a run to the box while still in 64 bits, so the narrowing cannot lose anything, and
      // turns the exclusive end into the inclusive one of coverRun.
      auto run = [&](std::int64_t from, std::int64_t to) { // [from, to)
        from = std::max<std::int64_t>(from, writer.left());
        to = std::min<std::int64_t>(to, static_cast<std::int64_t>(writer.right()) + 1);
        if (from < to) writer.coverRun(Y, static_cast<std::int32_t>(from), static_cast<std::int32_t>(to - 1));
      };
      // Rows through the top or bottom line, or a line so thick that its sides meet, form one run.
      // Drawing two overlapping sides instead would blend a translucent paint twice.
      if (!innerRow || ix0 >= ix1) {
        run(x0, x1);
      } else {
        // For x = 0, w = 10 and a line of 2, the sides are columns 0 and 1, then 8 and 9.
        run(x0, std::min(ix0, x1));
        run(std::max(ix1, x0), x1);
      }
    }
  });
}

void rasterizeFillRoundRect(Dc *dc, const Paint &paint, const RgbaColor &fallback, std::int32_t boxLeft,
                            std::int32_t boxTop, std::int32_t boxRight, std::int32_t boxBottom, std::int32_t x,
                            std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t radius) {
  const RoundRectShape shape = roundRectShape(x, y, w, h, radius);
  runShape(dc, paint, fallback, boxLeft, boxTop, boxRight, boxBottom,
           [&](PixelWriter &writer) { roundRectRows(writer, shape); });
}

// Takes a plain colour in place of a paint, so an invisible colour ends the call before any pixel
// is fetched; the rows are the same as for the paint variant.
void rasterizeFillRoundRectSolid(Dc *dc, const RgbaColor &color, std::int32_t boxLeft, std::int32_t boxTop,
                                 std::int32_t boxRight, std::int32_t boxBottom, std::int32_t x, std::int32_t y,
                                 std::int32_t w, std::int32_t h, std::int32_t radius) {
  const RoundRectShape shape = roundRectShape(x, y, w, h, radius);
  runSolidShape(dc, color, boxLeft, boxTop, boxRight, boxBottom,
                [&](PixelWriter &writer) { roundRectRows(writer, shape); });
}

void rasterizeStrokeRoundRect(Dc *dc, const Paint &paint, const RgbaColor &fallback, std::int32_t boxLeft,
                              std::int32_t boxTop, std::int32_t boxRight, std::int32_t boxBottom, std::int32_t x,
                              std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t radius,
                              std::int32_t lineWidth) {
  const RoundRectShape outer = roundRectShape(x, y, w, h, radius);
  const RoundRectShape inner = innerRoundRect(x, y, w, h, radius, lineWidth);
  runShape(dc, paint, fallback, boxLeft, boxTop, boxRight, boxBottom,
           [&](PixelWriter &writer) { strokeRoundRectRows(writer, outer, inner); });
}

void rasterizeStrokeRoundRectSolid(Dc *dc, const RgbaColor &color, std::int32_t boxLeft, std::int32_t boxTop,
                                   std::int32_t boxRight, std::int32_t boxBottom, std::int32_t x, std::int32_t y,
                                   std::int32_t w, std::int32_t h, std::int32_t radius, std::int32_t lineWidth) {
  const RoundRectShape outer = roundRectShape(x, y, w, h, radius);
  const RoundRectShape inner = innerRoundRect(x, y, w, h, radius, lineWidth);
  runSolidShape(dc, color, boxLeft, boxTop, boxRight, boxBottom,
                [&](PixelWriter &writer) { strokeRoundRectRows(writer, outer, inner); });
}

void rasterizeFillOval(Dc *dc, const Paint &paint, const RgbaColor &fallback, std::int32_t boxLeft,
                       std::int32_t boxTop, std::int32_t boxRight, std::int32_t boxBottom, std::int32_t x,
                       std::int32_t y, std::int32_t w, std::int32_t h) {
  const OvalShape oval{x, y, w, h};
  runShape(dc, paint, fallback, boxLeft, boxTop, boxRight, boxBottom,
           [&](PixelWriter &writer) { ovalRows(writer, oval); });
}

void rasterizeStrokeOval(Dc *dc, const Paint &paint, const RgbaColor &fallback, std::int32_t boxLeft,
                         std::int32_t boxTop, std::int32_t boxRight, std::int32_t boxBottom, std::int32_t x,
                         std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t lineWidth) {
  const OvalShape oval{x, y, w, h};
  runShape(dc, paint, fallback, boxLeft, boxTop, boxRight, boxBottom,
           [&](PixelWriter &writer) { ringRows(writer, oval, lineWidth); });
}

// Whole coordinates name the corners of pixels, not their centres. A level line at y = 5 with
// width 1 reaches from 4.5 to 5.5 and covers half of row 4 and half of row 5, 8 hits each away
// from its ends.
void rasterizeLine(Dc *dc, const Paint &paint, const RgbaColor &fallback, std::int32_t boxLeft, std::int32_t boxTop,
                   std::int32_t boxRight, std::int32_t boxBottom, std::int32_t ax, std::int32_t ay, std::int32_t bx,
                   std::int32_t by, std::int32_t lineWidth) {
  rasterizeLineF(dc, paint, fallback, boxLeft, boxTop, boxRight, boxBottom, ax, ay, bx, by, lineWidth);
}

void rasterizeLineF(Dc *dc, const Paint &paint, const RgbaColor &fallback, std::int32_t boxLeft, std::int32_t boxTop,
                    std::int32_t boxRight, std::int32_t boxBottom, double ax, double ay, double bx, double by,
                    double lineWidth) {
  const std::vector<Segment> segments{{ax, ay, bx, by}};
  const double half = std::max(lineWidth, 1.0) / 2;
  runShape(dc, paint, fallback, boxLeft, boxTop, boxRight, boxBottom,
           [&](PixelWriter &writer) { segmentRows(writer, segments, half); });
}

void rasterizePolyline(Dc *dc, const Paint &paint, const RgbaColor &fallback, std::int32_t boxLeft,
                       std::int32_t boxTop, std::int32_t boxRight, std::int32_t boxBottom,
                       const std::vector<double> &points, bool closed, double lineWidth) {
  // All segments go into one row pass, so a translucent polyline keeps an even tone where its
  // parts meet.
  const std::vector<Segment> segments = polylineSegments(points, closed);
  const double half = std::max(lineWidth, 1.0) / 2;
  runShape(dc, paint, fallback, boxLeft, boxTop, boxRight, boxBottom,
           [&](PixelWriter &writer) { segmentRows(writer, segments, half); });
}

void rasterizeFillPolygon(Dc *dc, const Paint &paint, const RgbaColor &fallback, std::int32_t boxLeft,
                          std::int32_t boxTop, std::int32_t boxRight, std::int32_t boxBottom,
                          const std::vector<std::int32_t> &points) {
  runShape(dc, paint, fallback, boxLeft, boxTop, boxRight, boxBottom,
           [&](PixelWriter &writer) { polygonRows(writer, points); });
}

void rasterizeFillPath(Dc *dc, const Paint &paint, const RgbaColor &fallback, std::int32_t boxLeft, std::int32_t boxTop,
                       std::int32_t boxRight, std::int32_t boxBottom, const std::vector<double> &points,
                       const std::vector<std::uint32_t> &ringCounts) {
  // The edges are built once for all rows. Without a ring of at least three points the call ends
  // before the target is prepared.
  const std::vector<PolygonEdge> edges = ringEdges(points, ringCounts.data(), ringCounts.size());
  if (edges.size() < 3) return;
  runShape(dc, paint, fallback, boxLeft, boxTop, boxRight, boxBottom,
           [&](PixelWriter &writer) { edgeRows(writer, edges); });
}

} // namespace zolv::runtime::gui
