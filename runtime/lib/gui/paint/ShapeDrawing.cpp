/*
 * Turns shapes given as position, size and paint into pixel work, choosing the cheapest route that
 * fits the paint. Opaque solid rectangles, and the straight parts of opaque rounded ones, are
 * filled outright, straight into the active back buffer when possible and through the Dc
 * otherwise. The rest goes to the rasterisers with an inclusive pixel box computed here, while
 * images are premultiplied into the thread's scratch bitmap and blended from there. Direct writes
 * and Dc drawing share the active back buffer, so Dc work still pending is flushed before pixels
 * are touched.
 */
#include "runtime/lib/gui/paint/ShapeDrawing.h"

#include "runtime/lib/gui/paint/ActiveBackBuffer.h"
#include "runtime/lib/gui/paint/ColorRamp.h"
#include "runtime/lib/gui/paint/Rasterizer.h"
#include "runtime/lib/gui/paint/ScratchBitmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zolv::runtime::gui {

namespace {

// A box edge computed in 64 bits, brought back into the int32 range.
std::int32_t edge(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                           std::numeric_limits<std::int32_t>::max()));
}

// The last pixel an extent covers, because the rasterisers take inclusive boxes: start 10 with
// extent 5 gives 14. Callers have already turned away extents that are not positive.
std::int32_t lastOf(std::int32_t start, std::int32_t extent) {
  return edge(static_cast<std::int64_t>(start) + extent - 1);
}

// Alpha is dropped here, so this is called only after isOpaqueSolidPaint has accepted the colour.
ColorRef colorRefOf(const RgbaColor &color) {
  return makeColorRef(static_cast<std::uint8_t>(color.red), static_cast<std::uint8_t>(color.green),
                      static_cast<std::uint8_t>(color.blue));
}

// A double point coordinate as a box edge: truncated, NaN as 0.
std::int32_t truncatedEdge(double value) {
  // Clamping leaves NaN as it is, and converting NaN to an integer is undefined, so it is caught
  // first.
  if (std::isnan(value)) return 0;
  return static_cast<std::int32_t>(std::clamp(value, -2147483648.0, 2147483647.0));
}

// Writes the pixel value `count` times from `pixel` on, four pixels a store
// where the processor has 16-byte stores.
void fillPixelRun(std::uint8_t *pixel, std::int64_t count, std::uint32_t value) {
  std::int64_t done = 0;
#if defined(__SSE2__)
  // The unaligned store is used because a run may start at any pixel, not just on a 16-byte
  // boundary. A run of 10 takes two stores here and leaves 2 pixels for the loop below.
  const __m128i four = _mm_set1_epi32(static_cast<int>(value));
  for (; done + 4 <= count; done += 4) _mm_storeu_si128(reinterpret_cast<__m128i *>(pixel + done * 4), four);
#endif
  for (; done < count; ++done) std::memcpy(pixel + done * 4, &value, 4);
}

} // namespace

// The limit 0.999 is the one from which the rasterisers store the colour without blending, so a
// plain fill gives the same pixels as they would. The colour is left untouched for a gradient, but
// is written even when a solid paint turns out not to be opaque, so callers use it only on true.
bool isOpaqueSolidPaint(const Paint &paint, const RgbaColor &fallback, RgbaColor &color) {
  if (paint.isGradient) return false;
  color = paintColorAt(paint, fallback);
  return color.isSet && color.alpha >= 0.999;
}

// Tries the direct write first and falls back to the Dc, which applies its own clip whatever its
// form. Only the fallback is reported to noteDrawnThroughDc.
void fillOpaqueRect(Dc *dc, ColorRef color, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  if (dc == nullptr || width <= 0 || height <= 0) return;
  if (fillOpaqueRectDirect(dc, color, x, y, width, height)) return;
  dc->fillRect({x, y, edge(static_cast<std::int64_t>(x) + width), edge(static_cast<std::int64_t>(y) + height)}, color);
  noteDrawnThroughDc(dc);
}

// True means the rectangle is dealt with, even if nothing of it was visible; false means no pixel
// was written and the caller must draw it another way.
bool fillOpaqueRectDirect(Dc *dc, ColorRef color, std::int32_t x, std::int32_t y, std::int32_t width,
                          std::int32_t height) {
  // Only into the active back buffer.
  ActiveBackBuffer &active = activeBackBuffer();
  if (dc == nullptr || dc != active.dc || active.pixels == nullptr) return false;
  // Only under a simple clip.
  const ClipBox clip = dc->clipBox();
  // A complex region is not a single rectangle, so its box would also let through pixels that the
  // region excludes.
  if (clip.type == RegionType::Error || clip.type == RegionType::Complex) return false;
  // The span: the rectangle within the clip and the buffer.
  const std::int64_t left = std::max<std::int64_t>({x, clip.box.left, 0});
  const std::int64_t top = std::max<std::int64_t>({y, clip.box.top, 0});
  // Right and bottom are exclusive and summed in 64 bits, so a large x plus width cannot wrap.
  // With x -5, width 20 and a clip from 0 to 100, the span is 0 to 15.
  const std::int64_t right = std::min<std::int64_t>({static_cast<std::int64_t>(x) + width, clip.box.right, active.width});
  const std::int64_t bottom =
      std::min<std::int64_t>({static_cast<std::int64_t>(y) + height, clip.box.bottom, active.height});
  // Being clipped away entirely counts as done; returning false would send the caller to the Dc
  // for nothing.
  if (clip.type == RegionType::Null || left >= right || top >= bottom) return true;
  // Earlier Dc drawing lands first.
  if (active.needsFlush) {
    // GDI may batch its calls, so a drawing issued earlier could otherwise land on top of the
    // pixels written below.
    GdiFlush();
    active.needsFlush = false;
  }
  // The pixels, row by row.
  const std::uint32_t value = 0xFF000000u | static_cast<std::uint32_t>(colorRefRed(color)) << 16 |
                              static_cast<std::uint32_t>(colorRefGreen(color)) << 8 | colorRefBlue(color);
  for (std::int64_t row = top; row < bottom; ++row) {
    // Rows follow each other at the buffer's allocated width, not the client's or the rectangle's,
    // with 4 bytes a pixel.
    std::uint8_t *pixel = active.pixels + (static_cast<std::size_t>(row) * static_cast<std::size_t>(active.width) +
                                           static_cast<std::size_t>(left)) *
                                              4;
    fillPixelRun(pixel, right - left, value);
  }
  return true;
}

void fillRectWithPaint(Dc *dc, const Paint &paint, const RgbaColor &fallback, std::int32_t x, std::int32_t y,
                       std::int32_t width, std::int32_t height) {
  if (dc == nullptr || width <= 0 || height <= 0) return;
  RgbaColor color;
  if (isOpaqueSolidPaint(paint, fallback, color)) {
    fillOpaqueRect(dc, colorRefOf(color), x, y, width, height);
    return;
  }
  // Gradients and translucent colours need a colour or a blend for each pixel, so they go to the
  // rasteriser.
  rasterizeFillRect(dc, paint, fallback, x, y, lastOf(x, width), lastOf(y, height));
}

void fillRoundRectWithPaint(Dc *dc, const Paint &paint, const RgbaColor &fallback, std::int32_t x, std::int32_t y,
                            std::int32_t width, std::int32_t height, std::int32_t radius) {
  // And 2. Nothing to draw, or square corners.
  if (dc == nullptr || width <= 0 || height <= 0) return;
  // The test is on the radius as given; one that halving a short side brings down to 0 goes on
  // below.
  if (radius <= 0) {
    fillRectWithPaint(dc, paint, fallback, x, y, width, height);
    return;
  }
  // The radius, at most half the shorter side.
  const std::int32_t r = std::min(radius, std::min(width, height) / 2);
  // Opaque: the bands filled, the corners rasterised.
  RgbaColor color;
  if (isOpaqueSolidPaint(paint, fallback, color)) {
    const ColorRef ref = colorRefOf(color);
    const std::int64_t innerWidth = static_cast<std::int64_t>(width) - 2 * static_cast<std::int64_t>(r);
    const std::int64_t innerHeight = static_cast<std::int64_t>(height) - 2 * static_cast<std::int64_t>(r);
    // A 100 by 40 shape with radius 10 gets a band 80 wide over the full height, then one 20 high
    // over the full width. They cross in the middle, which does no harm because the colour is
    // opaque.
    if (innerWidth > 0) fillOpaqueRect(dc, ref, edge(static_cast<std::int64_t>(x) + r), y, edge(innerWidth), height);
    if (innerHeight > 0) fillOpaqueRect(dc, ref, x, edge(static_cast<std::int64_t>(y) + r), width, edge(innerHeight));
    // A shape one pixel wide or high has r 0; the bands have then covered it all and there are no
    // corners.
    if (r > 0) {
      // Twice r never exceeds either side, so the four corner boxes do not overlap. Each call
      // passes the whole shape but a box of only r by r pixels, which limits the work to that
      // corner.
      const std::int32_t right = edge(static_cast<std::int64_t>(x) + width - r);
      const std::int32_t bottom = edge(static_cast<std::int64_t>(y) + height - r);
      const std::int32_t corners[4][2] = {{x, y}, {right, y}, {x, bottom}, {right, bottom}};
      for (const auto &corner : corners) {
        rasterizeFillRoundRectSolid(dc, color, corner[0], corner[1], lastOf(corner[0], r), lastOf(corner[1], r), x, y,
                                    width, height, r);
      }
    }
    return;
  }
  // Otherwise the whole shape.
  rasterizeFillRoundRect(dc, paint, fallback, x, y, lastOf(x, width), lastOf(y, height), x, y, width, height, r);
}

void strokeRoundRectWithPaint(Dc *dc, const Paint &paint, const RgbaColor &fallback, std::int32_t x, std::int32_t y,
                              std::int32_t width, std::int32_t height, std::int32_t radius, std::int32_t lineWidth) {
  // Nothing to draw; the line at least one pixel wide.
  if (dc == nullptr || width <= 0 || height <= 0) return;
  const std::int32_t w = std::max(lineWidth, 1);
  // Square corners.
  if (radius <= 0) {
    rasterizeStrokeRect(dc, paint, fallback, x, y, lastOf(x, width), lastOf(y, height), x, y, width, height, w);
    return;
  }
  // The radius.
  const std::int32_t r = std::min(radius, std::min(width, height) / 2);
  // Opaque with the line within the corners: straight edges filled.
  RgbaColor color;
  // With w at most r, the curved part of the line stays within the r by r corner boxes, and
  // opposite edges cannot run into each other. As w is at least 1, this also rules out r 0.
  if (w <= r && isOpaqueSolidPaint(paint, fallback, color)) {
    const ColorRef ref = colorRefOf(color);
    const std::int64_t innerWidth = static_cast<std::int64_t>(width) - 2 * static_cast<std::int64_t>(r);
    const std::int64_t innerHeight = static_cast<std::int64_t>(height) - 2 * static_cast<std::int64_t>(r);
    if (innerWidth > 0) {
      fillOpaqueRect(dc, ref, edge(static_cast<std::int64_t>(x) + r), y, edge(innerWidth), w);
      fillOpaqueRect(dc, ref, edge(static_cast<std::int64_t>(x) + r), edge(static_cast<std::int64_t>(y) + height - w),
                     edge(innerWidth), w);
    }
    if (innerHeight > 0) {
      fillOpaqueRect(dc, ref, x, edge(static_cast<std::int64_t>(y) + r), w, edge(innerHeight));
      fillOpaqueRect(dc, ref, edge(static_cast<std::int64_t>(x) + width - w), edge(static_cast<std::int64_t>(y) + r), w,
                     edge(innerHeight));
    }
    const std::int32_t right = edge(static_cast<std::int64_t>(x) + width - r);
    const std::int32_t bottom = edge(static_cast<std::int64_t>(y) + height - r);
    const std::int32_t corners[4][2] = {{x, y}, {right, y}, {x, bottom}, {right, bottom}};
    for (const auto &corner : corners) {
      rasterizeStrokeRoundRectSolid(dc, color, corner[0], corner[1], lastOf(corner[0], r), lastOf(corner[1], r), x, y,
                                    width, height, r, w);
    }
    return;
  }
  // Otherwise the whole outline.
  rasterizeStrokeRoundRect(dc, paint, fallback, x, y, lastOf(x, width), lastOf(y, height), x, y, width, height, r, w);
}

void fillOvalWithPaint(Dc *dc, const Paint &paint, const RgbaColor &fallback, std::int32_t x, std::int32_t y,
                       std::int32_t width, std::int32_t height) {
  if (dc == nullptr || width <= 0 || height <= 0) return;
  // Ovals have no straight parts to fill outright, so opaque paints take this route too.
  rasterizeFillOval(dc, paint, fallback, x, y, lastOf(x, width), lastOf(y, height), x, y, width, height);
}

void strokeOvalWithPaint(Dc *dc, const Paint &paint, const RgbaColor &fallback, std::int32_t x, std::int32_t y,
                         std::int32_t width, std::int32_t height, std::int32_t lineWidth) {
  if (dc == nullptr || width <= 0 || height <= 0) return;
  // The box is the oval's own rectangle, not widened by the line width, so the outline cannot
  // reach pixels outside it.
  rasterizeStrokeOval(dc, paint, fallback, x, y, lastOf(x, width), lastOf(y, height), x, y, width, height,
                      std::max(lineWidth, 1));
}

void strokeLineWithPaint(Dc *dc, const Paint &paint, const RgbaColor &fallback, std::int32_t x1, std::int32_t y1,
                         std::int32_t x2, std::int32_t y2, std::int32_t lineWidth) {
  if (dc == nullptr) return;
  // Held in 64 bits so that the margins below cannot overflow before edge clamps them. A line from
  // x 10 to 20 with width 3 gets the columns 6 to 24.
  const std::int64_t w = std::max(lineWidth, 1);
  rasterizeLine(dc, paint, fallback, edge(std::min<std::int64_t>(x1, x2) - w - 1),
                edge(std::min<std::int64_t>(y1, y2) - w - 1), edge(std::max<std::int64_t>(x1, x2) + w + 1),
                edge(std::max<std::int64_t>(y1, y2) + w + 1), x1, y1, x2, y2, static_cast<std::int32_t>(w));
}

void fillPolygonWithPaint(Dc *dc, const Paint &paint, const RgbaColor &fallback,
                          const std::vector<std::int32_t> &points) {
  // Six numbers are three points, the fewest that enclose an area; an odd count would leave an x
  // without its y.
  if (dc == nullptr || points.size() < 6 || points.size() % 2 != 0) return;
  std::int32_t minX = points[0];
  std::int32_t maxX = points[0];
  std::int32_t minY = points[1];
  std::int32_t maxY = points[1];
  for (std::size_t i = 0; i < points.size(); i += 2) {
    minX = std::min(minX, points[i]);
    maxX = std::max(maxX, points[i]);
    minY = std::min(minY, points[i + 1]);
    maxY = std::max(maxY, points[i + 1]);
  }
  rasterizeFillPolygon(dc, paint, fallback, minX, minY, maxX, maxY, points);
}

void fillPathWithPaint(Dc *dc, const Paint &paint, const RgbaColor &fallback, const std::vector<double> &points,
                       const std::vector<std::uint32_t> &ringCounts) {
  if (dc == nullptr || points.size() < 6 || points.size() % 2 != 0) return;
  double minX = points[0];
  double maxX = points[0];
  double minY = points[1];
  double maxY = points[1];
  for (std::size_t i = 0; i < points.size(); i += 2) {
    minX = std::min(minX, points[i]);
    maxX = std::max(maxX, points[i]);
    minY = std::min(minY, points[i + 1]);
    maxY = std::max(maxY, points[i + 1]);
  }
  // An infinite coordinate always ends up in one of the four bounds, so such a path is not drawn
  // at all.
  if (!std::isfinite(minX) || !std::isfinite(maxX) || !std::isfinite(minY) || !std::isfinite(maxY)) return;
  // The pixels any sample inside can lie in.
  const auto edge = [](double value) {
    // Hides the integer edge above within this function. It needs no NaN test, because the bounds
    // have just been found finite.
    return static_cast<std::int32_t>(std::clamp(value, -2147483648.0, 2147483647.0));
  };
  // Rounding goes down on both sides, since pixel X spans X to X + 1. A path from -0.5 to 12.5
  // touches columns -1 to 12, and plain truncation would lose column -1.
  rasterizeFillPath(dc, paint, fallback, edge(std::floor(minX)), edge(std::floor(minY)), edge(std::floor(maxX)),
                    edge(std::floor(maxY)), points, ringCounts);
}

void strokePolylineWithPaint(Dc *dc, const Paint &paint, const RgbaColor &fallback, const std::vector<double> &points,
                             bool closed, double lineWidth) {
  // At least two points.
  if (dc == nullptr || points.size() < 4 || points.size() % 2 != 0) return;
  // The width and the margin.
  const double w = std::isnan(lineWidth) ? 1.0 : std::max(lineWidth, 1.0);
  // The margin is the full line width plus one pixel, more than the half width by which a line
  // reaches out from its points. With w 2, points from 10.2 to 20.5 give columns 7 to 24.
  const double m = w + 1;
  // The box.
  double minX = points[0];
  double maxX = points[0];
  double minY = points[1];
  double maxY = points[1];
  for (std::size_t i = 0; i < points.size(); i += 2) {
    minX = std::min(minX, points[i]);
    maxX = std::max(maxX, points[i]);
    minY = std::min(minY, points[i + 1]);
    maxY = std::max(maxY, points[i + 1]);
  }
  // The outline.
  rasterizePolyline(dc, paint, fallback, truncatedEdge(std::floor(minX - m)), truncatedEdge(std::floor(minY - m)),
                    truncatedEdge(std::ceil(maxX + m)), truncatedEdge(std::ceil(maxY + m)), points, closed, w);
}

void drawRasterImage(Dc *dc, const RasterImageBuffer &image, std::int32_t x, std::int32_t y, std::int32_t width,
                     std::int32_t height, std::int32_t sourceX, std::int32_t sourceY, std::int32_t sourceWidth,
                     std::int32_t sourceHeight) {
  // An image with pixels.
  if (dc == nullptr || image.width < 1 || image.height < 1 ||
      image.pixels.size() < static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
    return;
  }
  // The destination size.
  const std::int32_t dw = width > 0 ? width : image.width;
  // A size that is not positive falls back to the whole image's, not the source rectangle's, so a
  // smaller source part is then stretched.
  const std::int32_t dh = height > 0 ? height : image.height;
  // The source rectangle.
  const std::int32_t sx = std::clamp(sourceX, 0, image.width - 1);
  const std::int32_t sy = std::clamp(sourceY, 0, image.height - 1);
  // The start is already at most the last column, so at least one column remains and the clamp's
  // limits stay in order. In an image 100 wide, start 90 with width 30 yields 10 columns.
  const std::int32_t sw = std::clamp(sourceWidth > 0 ? sourceWidth : image.width - sx, 1, image.width - sx);
  const std::int32_t sh = std::clamp(sourceHeight > 0 ? sourceHeight : image.height - sy, 1, image.height - sy);
  // The scratch bitmap.
  ScratchBitmap &scratch = scratchBitmapFor(dc, image.width, image.height);
  // Growing can fail and leave the scratch bitmap empty, so it is checked before any pixel is
  // written.
  if (!scratch.dc || !scratch.bitmap || scratch.pixels == nullptr || scratch.width < image.width ||
      scratch.height < image.height) {
    return;
  }
  // The image, premultiplied, blue, green, red, alpha.
  for (std::int32_t row = 0; row < image.height; ++row) {
    const std::uint8_t *in = image.pixels.data() + static_cast<std::size_t>(row) * image.width * 4;
    // The scratch bitmap may be wider than the image, so its rows advance by its own width while
    // the input rows are packed.
    std::uint8_t *out = scratch.pixels + static_cast<std::size_t>(row) * scratch.width * 4;
    for (std::int32_t column = 0; column < image.width; ++column, in += 4, out += 4) {
      const int a = in[3];
      // Red and blue change places, and adding 127 rounds the division to the nearest value: 200
      // at alpha 128 becomes 25727 / 255, which is 100.
      out[0] = static_cast<std::uint8_t>((in[2] * a + 127) / 255);
      out[1] = static_cast<std::uint8_t>((in[1] * a + 127) / 255);
      out[2] = static_cast<std::uint8_t>((in[0] * a + 127) / 255);
      out[3] = static_cast<std::uint8_t>(a);
    }
  }
  // To 8. Blended over the destination.
  GdiFlush();
  // The source rectangle lies within the image, so older scratch contents beyond it are not asked
  // for.
  alphaBlend(*dc, x, y, dw, dh, *scratch.dc, sx, sy, sw, sh, 255);
  noteDrawnThroughDc(dc);
}

} // namespace zolv::runtime::gui
