/*
 * Stores 32-bit pixel surfaces and draws on them through a Dc, which holds the selected surface,
 * the clip, the font and the text colour. The clip is a union of rectangles cut by each
 * round-rectangle mask and each polygon in turn, kept in device coordinates. Fills, coverage
 * blends and the three copy functions work row by row: they limit the rows to the surface, then
 * write just the runs that forEachVisibleRun hands to their callback. Both mask kinds are decided
 * at pixel centres and leave at most one run per row. save and restore keep copies of the clip,
 * font and text colour, but not of the selected surface.
 */
#include "runtime/lib/gui/paint/Surface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace zolv::runtime::gui {

// Rectangles that do not overlap give a default PixelRect, not one with crossed edges: columns 0
// to 10 against 20 to 30 would otherwise yield left 20 and right 10.
PixelRect intersectRects(const PixelRect &a, const PixelRect &b) {
  PixelRect result{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                   std::min(a.bottom, b.bottom)};
  if (result.empty()) return {};
  return result;
}

namespace {

// The rows [first, last) of a box of `count` rows at y that lie on the
// surface: a box far larger than the surface costs no more than the surface.
void rowsOnSurface(const Surface &surface, std::int32_t y, std::int32_t count, std::int32_t &first,
                   std::int32_t &last) {
  // Row numbers count from the top of the box, not of the surface. With y -5, count 20 and a
  // surface 10 high, first is 5 and last is 15, which are surface rows 0 to 9. The 64-bit negation
  // keeps the lowest int32 y from overflowing. `count` must not be negative, or the clamp bounds
  // would cross.
  first = static_cast<std::int32_t>(std::clamp<std::int64_t>(-static_cast<std::int64_t>(y), 0, count));
  // Using `first` as the lower bound makes a box wholly off the surface give first == last, so the
  // callers' row loops do not run.
  last = static_cast<std::int32_t>(
      std::clamp<std::int64_t>(static_cast<std::int64_t>(surface.height()) - y, first, count));
}

// The end x + width of a box, kept in the int32 range.
std::int32_t boxEnd(std::int32_t x, std::int32_t width) {
  return static_cast<std::int32_t>(std::min<std::int64_t>(static_cast<std::int64_t>(x) + width, 2147483647));
}

// The source index of target index i when `count` target pixels show
// `sourceCount` source pixels.
inline std::int32_t nearestSource(std::int64_t i, std::int32_t count, std::int32_t sourceCount) {
  // Maps the centre of the target pixel, (i + 0.5) * sourceCount / count, rounded down. Enlarging
  // 2 pixels to 4 gives 0, 0, 1, 1; shrinking 4 to 2 picks 1 and 3. For i in [0, count) the result
  // stays below sourceCount, which alphaBlend relies on. `count` must not be zero.
  return static_cast<std::int32_t>((2 * i + 1) * sourceCount / (2 * static_cast<std::int64_t>(count)));
}

} // namespace

// Returns null for an extent outside 1 to kMaxExtent and when the pixel memory cannot be
// allocated, so callers must check the result.
std::unique_ptr<Surface> Surface::create(std::int32_t width, std::int32_t height) {
  if (width < 1 || height < 1 || width > kMaxExtent || height > kMaxExtent) return nullptr;
  const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  // The trailing parentheses zero the memory, so a new surface starts with all four bytes of each
  // pixel at 0, alpha included.
  std::unique_ptr<std::uint8_t[]> pixels(new (std::nothrow) std::uint8_t[bytes]());
  if (!pixels) return nullptr;
  // Taken before the call below, because `pixels` may already have given up its memory by the time
  // another argument is evaluated.
  std::uint8_t *memory = pixels.get();
  return std::unique_ptr<Surface>(new (std::nothrow) Surface(width, height, std::move(pixels), memory));
}

// Passes no owning pointer, so the surface only borrows the memory: the caller must keep it alive
// for as long as the surface is used.
std::unique_ptr<Surface> Surface::wrap(std::uint8_t *pixels, std::int32_t width, std::int32_t height) {
  if (pixels == nullptr || width < 1 || height < 1 || width > kMaxExtent || height > kMaxExtent) return nullptr;
  return std::unique_ptr<Surface>(new (std::nothrow) Surface(width, height, nullptr, pixels));
}

// ---------------------------------------------------------------------------
// Rounded-rectangle masks

namespace {

// A mask converted once to doubles, so that a row can test many pixel centres without repeating
// the conversion.
struct MaskShape {
  double left, top, right, bottom; // the region's outer edges
  double radiusX, radiusY;         // corner ellipse radii, 0 for square corners
};

// The region leaves out the mask's last column and row: left 0 and right 11 give a shape from 0 to
// 10, which holds columns 0 to 9. clipBox and roundRectMaskRowRun use the same reduced edges, and
// the three must stay in step.
MaskShape maskShape(const RoundRectMask &mask) {
  const std::int32_t width = mask.right - 1 - mask.left;
  const std::int32_t height = mask.bottom - 1 - mask.top;
  MaskShape shape{static_cast<double>(mask.left), static_cast<double>(mask.top),
                  static_cast<double>(mask.left) + width, static_cast<double>(mask.top) + height, 0, 0};
  if (width > 0 && height > 0 && mask.ellipseWidth > 0 && mask.ellipseHeight > 0) {
    // The ellipse sizes are full diameters. Limiting them to the region keeps opposite corners
    // from overlapping: an ellipse width of 30 in a region 10 wide gives a radius of 5.
    shape.radiusX = std::min(mask.ellipseWidth, width) / 2.0;
    shape.radiusY = std::min(mask.ellipseHeight, height) / 2.0;
  }
  return shape;
}

// Only a centre that lies in a corner band both across and down is measured against the ellipse;
// elsewhere the straight edges decide.
bool shapeContainsCentre(const MaskShape &shape, std::int32_t x, std::int32_t y) {
  const double px = x + 0.5;
  const double py = y + 0.5;
  if (!(px > shape.left && px < shape.right && py > shape.top && py < shape.bottom)) return false;
  if (shape.radiusX <= 0 || shape.radiusY <= 0) return true;
  double cx;
  if (px < shape.left + shape.radiusX) {
    cx = shape.left + shape.radiusX;
  } else if (px > shape.right - shape.radiusX) {
    cx = shape.right - shape.radiusX;
  } else {
    return true;
  }
  double cy;
  if (py < shape.top + shape.radiusY) {
    cy = shape.top + shape.radiusY;
  } else if (py > shape.bottom - shape.radiusY) {
    cy = shape.bottom - shape.radiusY;
  } else {
    return true;
  }
  // Dividing by the radii turns the ellipse into a unit circle. In a 10 by 10 region at 0 with
  // radii 5, pixel (0, 0) gives -0.9 twice, a sum of 1.62, and is outside; pixel (1, 1) gives -0.7
  // twice, a sum of 0.98, and is inside.
  const double dx = (px - cx) / shape.radiusX;
  const double dy = (py - cy) / shape.radiusY;
  return dx * dx + dy * dy <= 1.0;
}

} // namespace

bool roundRectMaskContains(const RoundRectMask &mask, std::int32_t x, std::int32_t y) {
  return shapeContainsCentre(maskShape(mask), x, y);
}

// Gives the row's columns as [start, end), with 0, 0 for a row without pixels. The square root
// only supplies a first guess; the loops then move both ends until they agree with
// shapeContainsCentre, so the run matches roundRectMaskContains. For a 10 by 10 region at 0 with
// radii 5, row 0 has its edge near 2.82, guesses column 2, settles on 3, mirrors to 6 and returns
// [3, 7).
void roundRectMaskRowRun(const RoundRectMask &mask, std::int32_t y, std::int32_t &start, std::int32_t &end) {
  start = end = 0;
  const MaskShape shape = maskShape(mask);
  const std::int32_t first = mask.left;
  const std::int32_t last = mask.right - 2; // the last column of the region
  if (last < first || y < mask.top || y > mask.bottom - 2) return;
  // The run is symmetric about the centre; find its left end from the
  // ellipse, then settle it on the exact per-pixel test.
  std::int32_t left = first;
  if (shape.radiusX > 0 && shape.radiusY > 0) {
    const double py = y + 0.5;
    double cy = 0;
    bool inCorner = false;
    if (py < shape.top + shape.radiusY) {
      cy = shape.top + shape.radiusY;
      inCorner = true;
    } else if (py > shape.bottom - shape.radiusY) {
      cy = shape.bottom - shape.radiusY;
      inCorner = true;
    }
    if (inCorner) {
      const double v = (py - cy) / shape.radiusY;
      // The max guards the square root against a slightly negative argument caused by rounding.
      const double half = std::sqrt(std::max(0.0, 1.0 - v * v)) * shape.radiusX;
      const double edge = shape.left + shape.radiusX - half; // centres right of it are inside
      left = static_cast<std::int32_t>(std::floor(edge - 0.5));
      // last + 1 is allowed here and stands for a row in which no column has been found; the
      // backward step can still return from it to a column that is inside.
      left = std::clamp(left, first, last + 1);
    }
  }
  while (left > first && shapeContainsCentre(shape, left - 1, y)) --left;
  while (left <= last && !shapeContainsCentre(shape, left, y)) ++left;
  if (left > last) return;
  std::int32_t right = first + last - left; // mirror image of the left end
  right = std::clamp(right, left, last);
  while (right < last && shapeContainsCentre(shape, right + 1, y)) ++right;
  while (right > left && !shapeContainsCentre(shape, right, y)) --right;
  start = left;
  end = right + 1;
}

// Takes the span from the leftmost to the rightmost edge crossing of the row's centre line. That
// is exact for a convex polygon; in a concave one the gaps between crossings count as inside.
// Fewer than three points give an empty run.
void polygonMaskRowRun(const PolygonMask &mask, std::int32_t y, std::int32_t &start, std::int32_t &end) {
  start = end = 0;
  const std::vector<double> &points = mask.points;
  const std::size_t count = points.size() / 2;
  if (count < 3) return;
  const double py = y + 0.5;
  double left = std::numeric_limits<double>::infinity();
  double right = -std::numeric_limits<double>::infinity();
  for (std::size_t i = 0, j = count - 1; i < count; j = i++) {
    const double xi = points[2 * i], yi = points[2 * i + 1];
    const double xj = points[2 * j], yj = points[2 * j + 1];
    // An edge counts only when its ends lie on different sides of the line, with a point exactly
    // on the line taken as not below it. Horizontal edges are thereby skipped, so the division
    // that follows never has a zero divisor.
    if ((yi > py) == (yj > py)) continue;
    const double crossing = (xj - xi) * (py - yi) / (yj - yi) + xi;
    left = std::min(left, crossing);
    right = std::max(right, crossing);
  }
  // Without a crossing the two values are still infinities in the wrong order, and the row stays
  // empty.
  if (!(left < right)) return;
  // The centres X + 0.5 in [left, right).
  const auto column = [](double value) {
    // Yields the first column whose centre is at or right of the value: crossings at 2.5 and 5.5
    // give 2 and 5, so columns 2, 3 and 4. The clamp comes before the cast because converting a
    // double outside the int32 range is undefined.
    return static_cast<std::int32_t>(std::clamp(std::ceil(value - 0.5), -2147483648.0, 2147483647.0));
  };
  start = column(left);
  end = std::max(start, column(right));
}

DcFont::~DcFont() = default;

// ---------------------------------------------------------------------------
// The Dc

Surface *Dc::selectSurface(Surface *surface) { return std::exchange(surface_, surface); }

// For a Complex result the box is only a bound: it may hold pixels that isVisible rejects, or even
// no visible pixel at all. Several rectangles count as Complex even when together they tile a
// plain rectangle.
ClipBox Dc::clipBox() const {
  if (surface_ == nullptr) return {};
  const PixelRect bounds = surface_->bounds();
  if (!state_.hasClip) return {RegionType::Simple, bounds};
  PixelRect box;
  bool any = false;
  std::size_t pieces = 0;
  for (const PixelRect &rect : state_.rects) {
    const PixelRect visible = intersectRects(rect, bounds);
    if (visible.empty()) continue;
    ++pieces;
    if (!any) {
      box = visible;
      any = true;
    } else {
      box = {std::min(box.left, visible.left), std::min(box.top, visible.top), std::max(box.right, visible.right),
             std::max(box.bottom, visible.bottom)};
    }
  }
  for (const RoundRectMask &mask : state_.masks) {
    box = intersectRects(box, {mask.left, mask.top, mask.right - 1, mask.bottom - 1});
  }
  for (const PolygonMask &polygon : state_.polygons) {
    // The pixels whose centres the polygon's bounding box holds.
    double minX = std::numeric_limits<double>::infinity(), maxX = -minX, minY = minX, maxY = -minX;
    for (std::size_t i = 0; i + 1 < polygon.points.size(); i += 2) {
      minX = std::min(minX, polygon.points[i]);
      maxX = std::max(maxX, polygon.points[i]);
      minY = std::min(minY, polygon.points[i + 1]);
      maxY = std::max(maxY, polygon.points[i + 1]);
    }
    // Also catches a polygon without points, whose limits are still the starting infinities.
    if (!(minX < maxX) || !(minY < maxY)) return {RegionType::Null, {}};
    const auto edge = [](double value) {
      return static_cast<std::int32_t>(std::clamp(std::ceil(value - 0.5), -2147483648.0, 2147483647.0));
    };
    box = intersectRects(box, {edge(minX), edge(minY), edge(maxX), edge(maxY)});
  }
  if (!any || box.empty()) return {RegionType::Null, {}};
  if (pieces == 1 && state_.masks.empty() && state_.polygons.empty()) return {RegionType::Simple, box};
  return {RegionType::Complex, box};
}

// Cuts each rectangle of the clip, so the union can only shrink. hasClip with no rectangles means
// that nothing is visible, which differs from having no clip; an empty limit on an unclipped Dc
// therefore still sets the flag.
void Dc::intersectClipRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
  const PixelRect limit{left, top, right, bottom};
  if (!state_.hasClip) {
    // The clip is kept in device coordinates, whatever surface is selected.
    state_.hasClip = true;
    state_.rects.clear();
    if (!limit.empty()) state_.rects.push_back(limit);
    return;
  }
  std::vector<PixelRect> kept;
  kept.reserve(state_.rects.size());
  for (const PixelRect &rect : state_.rects) {
    const PixelRect visible = intersectRects(rect, limit);
    if (!visible.empty()) kept.push_back(visible);
  }
  state_.rects = std::move(kept);
}

void Dc::intersectClipRoundRect(const RoundRectMask &mask) {
  if (!state_.hasClip) {
    state_.hasClip = true;
    // Masks only cut what the rectangles let through, so an unclipped Dc first gets one rectangle
    // spanning the int32 range. With an empty list nothing would be visible.
    state_.rects.assign(1, PixelRect{std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max()});
  }
  state_.masks.push_back(mask);
}

void Dc::intersectClipPolygon(PolygonMask mask) {
  if (!state_.hasClip) {
    state_.hasClip = true;
    state_.rects.assign(1, PixelRect{std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max()});
  }
  state_.polygons.push_back(std::move(mask));
}

// Replaces the whole clip, masks and polygons included. An empty list hides everything, whereas
// resetClip shows everything. Overlapping rectangles may stay, since collectRowRuns merges them.
void Dc::selectClipRects(std::vector<PixelRect> rects) {
  state_.hasClip = true;
  state_.masks.clear();
  state_.polygons.clear();
  state_.rects.clear();
  for (const PixelRect &rect : rects) {
    if (!rect.empty()) state_.rects.push_back(rect);
  }
}

void Dc::resetClip() {
  state_.hasClip = false;
  state_.rects.clear();
  state_.masks.clear();
  state_.polygons.clear();
}

// A pixel needs one rectangle that holds it and must pass every mask and every polygon. The
// polygon test reuses polygonMaskRowRun, so single pixels and row runs give the same answer.
bool Dc::isVisible(std::int32_t x, std::int32_t y) const {
  if (surface_ == nullptr || !surface_->bounds().contains(x, y)) return false;
  if (!state_.hasClip) return true;
  bool inRect = false;
  for (const PixelRect &rect : state_.rects) {
    if (rect.contains(x, y)) {
      inRect = true;
      break;
    }
  }
  if (!inRect) return false;
  for (const RoundRectMask &mask : state_.masks) {
    if (!roundRectMaskContains(mask, x, y)) return false;
  }
  for (const PolygonMask &polygon : state_.polygons) {
    std::int32_t start = 0, end = 0;
    polygonMaskRowRun(polygon, y, start, end);
    if (x < start || x >= end) return false;
  }
  return true;
}

// Leaves the visible parts of [left, right) in `runs_` as start, end pairs, in ascending order and
// without overlap. It looks at neither hasClip nor the surface bounds, so those are the caller's
// concern. Each call overwrites the result of the one before.
void Dc::collectRowRuns(std::int32_t y, std::int32_t left, std::int32_t right) const {
  runs_.clear();
  for (const PixelRect &rect : state_.rects) {
    if (y < rect.top || y >= rect.bottom) continue;
    const std::int32_t start = std::max(rect.left, left);
    const std::int32_t end = std::min(rect.right, right);
    if (start < end) {
      runs_.push_back(start);
      runs_.push_back(end);
    }
  }
  if (runs_.size() > 2) {
    // Sort the runs by their start and merge those that touch.
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
    for (std::size_t i = 0; i < runs_.size(); i += 2) pairs.emplace_back(runs_[i], runs_[i + 1]);
    std::sort(pairs.begin(), pairs.end());
    runs_.clear();
    for (const auto &[start, end] : pairs) {
      // Runs [0, 5) and [5, 9) become [0, 9). Without the merge, pixels under overlapping
      // rectangles would be visited twice, and a blend would be applied twice to them. The max
      // below covers a run nested in the previous one, such as [2, 4) in [0, 10).
      if (!runs_.empty() && start <= runs_.back()) {
        runs_.back() = std::max(runs_.back(), end);
      } else {
        runs_.push_back(start);
        runs_.push_back(end);
      }
    }
  }
  // Each mask leaves one run of the row: the runs are cut to it.
  const auto cutRuns = [&](std::int32_t maskStart, std::int32_t maskEnd) {
    // Compacts in place: `out` never passes `i`, so no pair is overwritten before it is read. An
    // empty mask run of 0, 0 removes all pairs.
    std::size_t out = 0;
    for (std::size_t i = 0; i < runs_.size(); i += 2) {
      const std::int32_t start = std::max(runs_[i], maskStart);
      const std::int32_t end = std::min(runs_[i + 1], maskEnd);
      if (start < end) {
        runs_[out++] = start;
        runs_[out++] = end;
      }
    }
    runs_.resize(out);
  };
  for (const RoundRectMask &mask : state_.masks) {
    std::int32_t maskStart = 0;
    std::int32_t maskEnd = 0;
    roundRectMaskRowRun(mask, y, maskStart, maskEnd);
    cutRuns(maskStart, maskEnd);
  }
  for (const PolygonMask &polygon : state_.polygons) {
    std::int32_t maskStart = 0;
    std::int32_t maskEnd = 0;
    polygonMaskRowRun(polygon, y, maskStart, maskEnd);
    cutRuns(maskStart, maskEnd);
  }
}

// Returns the new depth, counted from 1, which can later be passed to restore. Running out of
// memory returns 0, an index that restore rejects.
int Dc::save() {
  try {
    saved_.push_back(state_);
  } catch (const std::bad_alloc &) {
    return 0;
  }
  return static_cast<int>(saved_.size());
}

bool Dc::restore(int index) {
  const int depth = static_cast<int>(saved_.size());
  // Negative indexes count back from the newest state: at depth 3, -1 means 3 and -3 means 1.
  const int target = index < 0 ? depth + index + 1 : index;
  if (target < 1 || target > depth) return false;
  // The chosen state is moved out before the resize drops it together with all later ones, so
  // restore(1) at depth 3 leaves nothing saved.
  state_ = std::move(saved_[static_cast<std::size_t>(target - 1)]);
  saved_.resize(static_cast<std::size_t>(target - 1));
  return true;
}

// Hands the previous font back, so a caller can select it again afterwards.
std::shared_ptr<DcFont> Dc::selectFont(std::shared_ptr<DcFont> font) {
  return std::exchange(state_.font, std::move(font));
}

ColorRef Dc::setTextColor(ColorRef color) { return std::exchange(state_.textColor, color); }

void Dc::fillRect(const PixelRect &rect, ColorRef color) {
  if (surface_ == nullptr || rect.empty()) return;
  // On a little-endian machine the bytes land as blue, green, red, alpha, the channel order
  // blendCoverageMask uses: red 0x12, green 0x34, blue 0x56 is stored as 56 34 12 FF. The alpha is
  // always 255.
  const std::uint32_t value = 0xFF000000u | static_cast<std::uint32_t>(colorRefRed(color)) << 16 |
                              static_cast<std::uint32_t>(colorRefGreen(color)) << 8 | colorRefBlue(color);
  const std::int32_t top = std::max(rect.top, 0);
  const std::int32_t bottom = std::min(rect.bottom, surface_->height());
  for (std::int32_t y = top; y < bottom; ++y) {
    forEachVisibleRun(y, rect.left, rect.right, [&](std::int32_t row, std::int32_t start, std::int32_t end) {
      std::uint8_t *pixel = surface_->pixelAt(start, row);
      for (std::int32_t x = start; x < end; ++x, pixel += 4) std::memcpy(pixel, &value, 4);
    });
  }
}

// `coverage` holds one byte per pixel of the box, with rows `stride` bytes apart. Rows and columns
// cut off by the surface or the clip are skipped in the mask too, so the shape does not shift.
void Dc::blendCoverageMask(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                           const std::uint8_t *coverage, std::size_t stride, ColorRef color) {
  if (surface_ == nullptr || coverage == nullptr || width <= 0 || height <= 0) return;
  const int source[3] = {colorRefBlue(color), colorRefGreen(color), colorRefRed(color)};
  std::int32_t first = 0;
  std::int32_t last = 0;
  rowsOnSurface(*surface_, y, height, first, last);
  for (std::int32_t row = first; row < last; ++row) {
    const std::uint8_t *line = coverage + static_cast<std::size_t>(row) * stride;
    forEachVisibleRun(y + row, x, boxEnd(x, width), [&](std::int32_t py, std::int32_t start, std::int32_t end) {
      std::uint8_t *pixel = surface_->pixelAt(start, py);
      for (std::int32_t px = start; px < end; ++px, pixel += 4) {
        const int c = line[static_cast<std::int64_t>(px) - x];
        if (c == 0) continue;
        for (int channel = 0; channel < 3; ++channel) {
          // The 127 rounds to nearest, and coverage 255 gives exactly the source colour. A channel
          // of 200 under a source of 100 at coverage 128 becomes 38327 / 255, which is 150.
          pixel[channel] = static_cast<std::uint8_t>((pixel[channel] * (255 - c) + source[channel] * c + 127) / 255);
        }
        pixel[3] = 255;
      }
    });
  }
}

// ---------------------------------------------------------------------------
// Copies between Dcs

bool bitBlt(Dc &target, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, const Dc &source,
            std::int32_t sourceX, std::int32_t sourceY) {
  Surface *to = target.surface();
  const Surface *from = source.surface();
  if (to == nullptr || from == nullptr || width <= 0 || height <= 0) return false;
  // Within one surface, rows are copied in the order that reads each row
  // before it is overwritten.
  const bool upwards = to == from && sourceY < y;
  std::int32_t first = 0;
  std::int32_t last = 0;
  rowsOnSurface(*to, y, height, first, last);
  // The source column of target column 0, and the target columns whose
  // source column lies on the source surface.
  const std::int64_t shift = static_cast<std::int64_t>(sourceX) - x;
  // A target column plus `shift` is its source column, which must lie in [0, from->width()). With
  // x 10, sourceX -3 and width 8, shift is -13 and copying starts at column 13; columns 10 to 12
  // keep their pixels.
  const std::int64_t left = std::max<std::int64_t>(x, -shift);
  const std::int64_t right = std::min<std::int64_t>(static_cast<std::int64_t>(x) + width, from->width() - shift);
  // Nothing to copy still counts as success; only a missing surface or an empty size returns
  // false.
  if (left >= right) return true;
  const auto runLeft = static_cast<std::int32_t>(std::clamp<std::int64_t>(left, 0, to->width()));
  const auto runRight = static_cast<std::int32_t>(std::clamp<std::int64_t>(right, 0, to->width()));
  for (std::int32_t i = first; i < last; ++i) {
    // With rows 2 to 4, copying upwards takes 4, 3, 2, so a block moved down its own surface has
    // its lower rows read before they are overwritten.
    const std::int32_t row = upwards ? first + last - 1 - i : i;
    const std::int64_t fromY = static_cast<std::int64_t>(sourceY) + row;
    if (fromY < 0 || fromY >= from->height()) continue;
    target.forEachVisibleRun(y + row, runLeft, runRight, [&](std::int32_t py, std::int32_t start, std::int32_t end) {
      // memmove, because both ranges can overlap when source and target are one surface.
      std::memmove(to->pixelAt(start, py), from->pixelAt(static_cast<std::int32_t>(start + shift), static_cast<std::int32_t>(fromY)),
                   static_cast<std::size_t>(end - start) * 4);
    });
  }
  return true;
}

// Copies all four bytes of the nearest source pixel without blending. Target pixels whose source
// falls outside the source surface are left as they are.
bool stretchBlt(Dc &target, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                const Dc &source, std::int32_t sourceX, std::int32_t sourceY, std::int32_t sourceWidth,
                std::int32_t sourceHeight) {
  Surface *to = target.surface();
  const Surface *from = source.surface();
  if (to == nullptr || from == nullptr || width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0) {
    return false;
  }
  if (to == from) {
    // Scaling within one surface: read from a copy of the source rectangle.
    std::unique_ptr<Surface> copy = Surface::create(sourceWidth, sourceHeight);
    // Surface::create refuses sizes above kMaxExtent, so such a source rectangle fails here.
    // Otherwise the call below recurses only once, since the copy is a different surface.
    if (!copy) return false;
    Dc copyDc(copy.get());
    bitBlt(copyDc, 0, 0, sourceWidth, sourceHeight, source, sourceX, sourceY);
    return stretchBlt(target, x, y, width, height, copyDc, 0, 0, sourceWidth, sourceHeight);
  }
  std::int32_t first = 0;
  std::int32_t last = 0;
  rowsOnSurface(*to, y, height, first, last);
  for (std::int32_t row = first; row < last; ++row) {
    // The scale is taken from the full height of the box even when part of it is off the surface,
    // so cutting the box does not change which source row a target row shows.
    const std::int64_t fromY = static_cast<std::int64_t>(sourceY) + nearestSource(row, height, sourceHeight);
    if (fromY < 0 || fromY >= from->height()) continue;
    target.forEachVisibleRun(y + row, x, boxEnd(x, width), [&](std::int32_t py, std::int32_t start, std::int32_t end) {
      std::uint8_t *pixel = to->pixelAt(start, py);
      for (std::int32_t px = start; px < end; ++px, pixel += 4) {
        const std::int64_t fromX =
            static_cast<std::int64_t>(sourceX) + nearestSource(static_cast<std::int64_t>(px) - x, width, sourceWidth);
        if (fromX < 0 || fromX >= from->width()) continue;
        std::memcpy(pixel, from->pixelAt(static_cast<std::int32_t>(fromX), static_cast<std::int32_t>(fromY)), 4);
      }
    });
  }
  return true;
}

// Expects colours already multiplied by their alpha. Unlike stretchBlt, it refuses a source
// rectangle that leaves the source surface, and a source on the target's own surface, instead of
// working around them.
bool alphaBlend(Dc &target, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                const Dc &source, std::int32_t sourceX, std::int32_t sourceY, std::int32_t sourceWidth,
                std::int32_t sourceHeight, std::uint8_t constantAlpha) {
  Surface *to = target.surface();
  const Surface *from = source.surface();
  if (to == nullptr || from == nullptr || width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0) {
    return false;
  }
  // Subtracting the size from the extent avoids the overflow that sourceX + sourceWidth could
  // cause. This check is why the loops read source pixels without testing bounds.
  if (sourceX < 0 || sourceY < 0 || sourceX > from->width() - sourceWidth || sourceY > from->height() - sourceHeight) {
    return false;
  }
  if (to == from) return false;
  std::int32_t first = 0;
  std::int32_t last = 0;
  rowsOnSurface(*to, y, height, first, last);
  for (std::int32_t row = first; row < last; ++row) {
    const std::int32_t fromY = sourceY + nearestSource(row, height, sourceHeight);
    target.forEachVisibleRun(y + row, x, boxEnd(x, width), [&](std::int32_t py, std::int32_t start, std::int32_t end) {
      std::uint8_t *pixel = to->pixelAt(start, py);
      for (std::int32_t px = start; px < end; ++px, pixel += 4) {
        const std::uint8_t *in =
            from->pixelAt(sourceX + nearestSource(static_cast<std::int64_t>(px) - x, width, sourceWidth), fromY);
        int s[4] = {in[0], in[1], in[2], in[3]};
        if (constantAlpha != 255) {
          // Alpha is scaled along with the colours, which keeps the pixel premultiplied.
          for (int &value : s) value = (value * constantAlpha + 127) / 255;
        }
        const int keep = 255 - s[3];
        for (int channel = 0; channel < 4; ++channel) {
          // Half-transparent red, stored as 0, 0, 128, 128, over opaque white keeps 127 of each
          // channel and gives 127, 127, 255, 255. The min matters only for a source channel larger
          // than its alpha, whose sum could pass 255 and wrap.
          pixel[channel] = static_cast<std::uint8_t>(std::min(255, s[channel] + (pixel[channel] * keep + 127) / 255));
        }
      }
    });
  }
  return true;
}

} // namespace zolv::runtime::gui
