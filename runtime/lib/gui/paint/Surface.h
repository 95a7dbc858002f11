// The headless drawing surface of the GUI: 32-bit pixel buffers and the
// device contexts that draw into them under a clip.
//
// A `Surface` is a top-down buffer of blue, green, red, alpha bytes, a row
// exactly width pixels long. A `Dc` draws into the surface selected into it:
// every pixel operation honours the Dc's clip (a set of rectangles, narrowed
// by rounded-rectangle and convex polygon masks) and the surface's bounds. `save` and `restore`
// keep the clip, the font and the text colour on a stack. The Dc is the
// drawing context every painting routine is handed; a Dc belongs to the
// thread that paints with it and takes no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace zolv::runtime::gui {

// A rectangle of pixels, half-open: [left, right) x [top, bottom).
struct PixelRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;

  bool empty() const { return right <= left || bottom <= top; }
  bool contains(std::int32_t x, std::int32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
  bool operator==(const PixelRect &) const = default;
};

// The common part of two rectangles (empty when they do not meet).
PixelRect intersectRects(const PixelRect &a, const PixelRect &b);

// A colour as the drawing calls take it: 0x00BBGGRR.
using ColorRef = std::uint32_t;

constexpr ColorRef makeColorRef(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return static_cast<ColorRef>(red) | static_cast<ColorRef>(green) << 8 | static_cast<ColorRef>(blue) << 16;
}
constexpr std::uint8_t colorRefRed(ColorRef color) { return static_cast<std::uint8_t>(color & 0xFF); }
constexpr std::uint8_t colorRefGreen(ColorRef color) { return static_cast<std::uint8_t>(color >> 8 & 0xFF); }
constexpr std::uint8_t colorRefBlue(ColorRef color) { return static_cast<std::uint8_t>(color >> 16 & 0xFF); }

// A 32-bit top-down pixel buffer, bytes blue, green, red, alpha.
class Surface {
public:
  // The largest width or height a surface may have.
  static constexpr std::int32_t kMaxExtent = 1 << 16;

  // A surface of the size, every byte 0; null when a side is not in
  // 1..kMaxExtent or the memory cannot be had.
  static std::unique_ptr<Surface> create(std::int32_t width, std::int32_t height);
  // A surface over pixel memory owned elsewhere (a window's shared image),
  // width * height * 4 bytes that must outlive it; null for a null pointer
  // or a side not in 1..kMaxExtent.
  static std::unique_ptr<Surface> wrap(std::uint8_t *pixels, std::int32_t width, std::int32_t height);

  std::int32_t width() const { return width_; }
  std::int32_t height() const { return height_; }
  std::uint8_t *pixels() { return pixels_; }
  const std::uint8_t *pixels() const { return pixels_; }
  std::uint8_t *pixelAt(std::int32_t x, std::int32_t y) {
    return pixels_ + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + x) * 4;
  }
  const std::uint8_t *pixelAt(std::int32_t x, std::int32_t y) const {
    return pixels_ + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + x) * 4;
  }
  PixelRect bounds() const { return {0, 0, width_, height_}; }

private:
  Surface(std::int32_t width, std::int32_t height, std::unique_ptr<std::uint8_t[]> owned, std::uint8_t *pixels)
      : width_(width), height_(height), owned_(std::move(owned)), pixels_(pixels) {}

  std::int32_t width_;
  std::int32_t height_;
  std::unique_ptr<std::uint8_t[]> owned_; // null over memory owned elsewhere
  std::uint8_t *pixels_;
};

// What the clip of a Dc looks like (the values of the classic region codes).
enum class RegionType : int {
  Error = 0,   // no surface is selected
  Null = 1,    // nothing is visible
  Simple = 2,  // one rectangle
  Complex = 3, // several rectangles or a rounded mask
};

struct ClipBox {
  RegionType type = RegionType::Error;
  PixelRect box; // the smallest rectangle holding every visible pixel
};

// A rounded-rectangle region given as its maker takes it: the outer corners
// (left, top) and (right, bottom) and the width and height of the corner
// ellipse. Like the classic region of that call it leaves out the last
// column and row: its pixels lie in [left, right - 1) x [top, bottom - 1).
// A pixel belongs to it when its centre lies inside the rounded shape whose
// corner ellipses have radii min(ellipseWidth, w) / 2 and
// min(ellipseHeight, h) / 2 (w and h the region's own size).
struct RoundRectMask {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  std::int32_t ellipseWidth = 0;
  std::int32_t ellipseHeight = 0;

  bool operator==(const RoundRectMask &) const = default;
};

// Whether pixel (x, y) belongs to the mask.
bool roundRectMaskContains(const RoundRectMask &mask, std::int32_t x, std::int32_t y);

// The columns [start, end) of row y that belong to the mask (start == end
// when none do); the pixels of one row of a rounded rectangle are one run.
void roundRectMaskRowRun(const RoundRectMask &mask, std::int32_t y, std::int32_t &start, std::int32_t &end);

// A convex polygon region, x, y pairs in device pixels: the pixels whose
// centres lie in it. On each row those are the centres from the polygon's
// left edge on up to, not including, its right edge (the edges that cross
// the centre line of the row, an edge holding its upper end and not its
// lower one).
struct PolygonMask {
  std::vector<double> points;

  bool operator==(const PolygonMask &) const = default;
};

// The columns [start, end) of row y that belong to the mask (start == end
// when none do).
void polygonMaskRowRun(const PolygonMask &mask, std::int32_t y, std::int32_t &start, std::int32_t &end);

// A font selected into a Dc. The text layer derives its faces from it; the
// Dc only keeps the selection.
class DcFont {
public:
  virtual ~DcFont();
};

class Dc {
public:
  Dc() = default;
  explicit Dc(Surface *surface) : surface_(surface) {}
  Dc(const Dc &) = delete;
  Dc &operator=(const Dc &) = delete;

  // Selects a surface to draw into and answers the one selected before. The
  // clip stays as it is (the surface's bounds always clip too).
  Surface *selectSurface(Surface *surface);
  Surface *surface() const { return surface_; }

  // The clip. Without a clip region every pixel of the surface is visible.
  ClipBox clipBox() const;
  // Narrows the clip to the rectangle [left, right) x [top, bottom).
  void intersectClipRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
  // Narrows the clip to the pixels of a rounded-rectangle region.
  void intersectClipRoundRect(const RoundRectMask &mask);
  // Narrows the clip to the pixels of a convex polygon region.
  void intersectClipPolygon(PolygonMask mask);
  // Replaces the clip by a region made of these rectangles (their union);
  // an empty list makes nothing visible.
  void selectClipRects(std::vector<PixelRect> rects);
  // Removes the clip region: the whole surface is visible again.
  void resetClip();
  // Whether pixel (x, y) lies on the surface and inside the clip.
  bool isVisible(std::int32_t x, std::int32_t y) const;

  // Calls visit(y, start, end) for every run [start, end) of visible pixels
  // of row y within [left, right), left to right, the runs disjoint.
  template <typename Visit>
  void forEachVisibleRun(std::int32_t y, std::int32_t left, std::int32_t right, Visit &&visit) const;

  // Saves the clip, the font and the text colour; answers the number of the
  // saved state (1 for the first), 0 when nothing could be saved.
  int save();
  // Restores the state saved under that number (a negative number counts
  // back from the latest, -1 being it) and drops it and every later one.
  // False, changing nothing, when there is no such state.
  bool restore(int index);
  int saveDepth() const { return static_cast<int>(saved_.size()); }

  // The selected font; selecting answers the one selected before.
  std::shared_ptr<DcFont> selectFont(std::shared_ptr<DcFont> font);
  const std::shared_ptr<DcFont> &font() const { return state_.font; }
  // The colour text is drawn in; setting answers the colour before.
  ColorRef setTextColor(ColorRef color);
  ColorRef textColor() const { return state_.textColor; }

  // Writes the colour, opaque (alpha byte 255), into every visible pixel of
  // the rectangle.
  void fillRect(const PixelRect &rect, ColorRef color);

  // Blends an 8-bit coverage mask (one byte per pixel, rows `stride` bytes
  // apart) in an opaque colour onto the visible pixels of the w x h box at
  // (x, y): each channel becomes (d * (255 - c) + s * c + 127) / 255 and the
  // alpha byte 255 where the coverage c is not 0.
  void blendCoverageMask(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                         const std::uint8_t *coverage, std::size_t stride, ColorRef color);

private:
  struct State {
    bool hasClip = false;           // false: the whole surface is visible
    std::vector<PixelRect> rects;   // the clip region: the union of these
    std::vector<RoundRectMask> masks; // every mask narrows the region
    std::vector<PolygonMask> polygons; // and so does every polygon
    std::shared_ptr<DcFont> font;
    ColorRef textColor = 0;
  };

  // Collects the runs of row y within [left, right) that the clip rectangles
  // leave visible, sorted and merged, into runs_ (start, end pairs).
  void collectRowRuns(std::int32_t y, std::int32_t left, std::int32_t right) const;

  Surface *surface_ = nullptr;
  State state_;
  std::vector<State> saved_;
  mutable std::vector<std::int32_t> runs_;
};

// Copies the w x h pixels of `source` at (sourceX, sourceY) to `target` at
// (x, y), through the target's clip; source pixels outside its surface are
// left out. False when either Dc has no surface or a size is not positive.
bool bitBlt(Dc &target, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, const Dc &source,
            std::int32_t sourceX, std::int32_t sourceY);

// Copies the source rectangle onto the target rectangle, scaled by nearest
// neighbour: target column i takes source column
// sourceX + (2i + 1) * sourceWidth / (2 * width) (integer division), rows
// likewise. Through the target's clip; false when a size is not positive or
// a Dc has no surface.
bool stretchBlt(Dc &target, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                const Dc &source, std::int32_t sourceX, std::int32_t sourceY, std::int32_t sourceWidth,
                std::int32_t sourceHeight);

// Blends premultiplied source pixels over the target ("source over"),
// scaled by nearest neighbour as stretchBlt maps them. With the source's
// alpha a (after the constant alpha k: every source byte becomes
// s * k / 255, rounded), each target byte d becomes
// min(255, s + (d * (255 - a) + 127) / 255), the alpha byte included.
// False when a size is not positive, a Dc has no surface or the source
// rectangle leaves the source surface.
bool alphaBlend(Dc &target, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                const Dc &source, std::int32_t sourceX, std::int32_t sourceY, std::int32_t sourceWidth,
                std::int32_t sourceHeight, std::uint8_t constantAlpha = 255);

// Makes earlier drawing visible in the pixels: every Dc operation writes its
// pixels at once, so there is nothing to wait for.
inline void GdiFlush() {}

template <typename Visit>
void Dc::forEachVisibleRun(std::int32_t y, std::int32_t left, std::int32_t right, Visit &&visit) const {
  if (surface_ == nullptr || y < 0 || y >= surface_->height()) return;
  if (left < 0) left = 0;
  if (right > surface_->width()) right = surface_->width();
  if (left >= right) return;
  if (!state_.hasClip) {
    visit(y, left, right);
    return;
  }
  collectRowRuns(y, left, right);
  if (runs_.empty()) return;
  // A copy: the visitor may draw through this Dc again.
  std::int32_t local[8];
  std::vector<std::int32_t> spill;
  const std::int32_t *runs = local;
  if (runs_.size() <= 8) {
    for (std::size_t i = 0; i < runs_.size(); ++i) local[i] = runs_[i];
  } else {
    spill = runs_;
    runs = spill.data();
  }
  const std::size_t count = runs_.size();
  for (std::size_t i = 0; i < count; i += 2) visit(y, runs[i], runs[i + 1]);
}

} // namespace zolv::runtime::gui
