// The shape and image operations: their opaque routes and degenerate input.
#include "runtime/lib/gui/paint/ActiveBackBuffer.h"
#include "runtime/lib/gui/paint/Colors.h"
#include "runtime/lib/gui/paint/Rasterizer.h"
#include "runtime/lib/gui/paint/ScratchBitmap.h"
#include "runtime/lib/gui/paint/ShapeDrawing.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>

namespace zolv::runtime::gui {
namespace {

// Returns the four bytes in memory order: blue, green, red, alpha, with the colours premultiplied.
// An opaque #0A141E therefore reads as {30, 20, 10, 255}.
std::array<int, 4> shapePixel(const Surface &surface, int x, int y) {
  const std::uint8_t *p = surface.pixelAt(x, y);
  return {p[0], p[1], p[2], p[3]};
}

Paint solid(const char *text) { return parsePaintText(text); }

TEST(ShapeDrawingTest, NearlyOpaqueWhiteOnBlackGives254) {
  const auto surface = Surface::create(4, 2);
  Dc dc(surface.get());
  fillOpaqueRect(&dc, makeColorRef(0, 0, 0), 0, 0, 4, 2);
  // 0.998 * 255 is 254.49 and lands on 254, while 0.999 * 255 is 254.745 and lands on 255. The
  // black ground is opaque, so the alpha byte stays 255 in both halves.
  fillRectWithPaint(&dc, solid("rgba(255, 255, 255, 0.998)"), RgbaColor(), 0, 0, 2, 2);
  fillRectWithPaint(&dc, solid("rgba(255, 255, 255, 0.999)"), RgbaColor(), 2, 0, 2, 2);
  EXPECT_EQ(shapePixel(*surface, 0, 0), (std::array<int, 4>{254, 254, 254, 255}));
  EXPECT_EQ(shapePixel(*surface, 3, 1), (std::array<int, 4>{255, 255, 255, 255}));
}

TEST(ShapeDrawingTest, OpaqueRectanglesGoStraightIntoTheBackBufferUnderASimpleClip) {
  const auto surface = Surface::create(10, 10);
  const auto other = Surface::create(10, 10);
  Dc dc(surface.get());
  Dc otherDc(other.get());
  // Makes dc the active back buffer until the end of the test. The direct fill depends on this
  // binding and refuses otherDc, although its surface has the same size.
  ActiveBackBufferScope binding(dc);
  EXPECT_TRUE(fillOpaqueRectDirect(&dc, makeColorRef(1, 2, 3), 0, 0, 4, 4));
  EXPECT_FALSE(fillOpaqueRectDirect(&otherDc, makeColorRef(1, 2, 3), 0, 0, 4, 4));
  EXPECT_FALSE(activeBackBuffer().needsFlush);
  // Wholly clipped away counts as done.
  EXPECT_TRUE(fillOpaqueRectDirect(&dc, makeColorRef(1, 2, 3), 20, 20, 4, 4));
  // Two rectangles form an L-shaped clip that leaves out the lower right quarter. The direct fill
  // returns false for it, and the caller has to take another route.
  dc.selectClipRects({{0, 0, 5, 10}, {5, 0, 10, 5}});
  EXPECT_FALSE(fillOpaqueRectDirect(&dc, makeColorRef(1, 2, 3), 0, 0, 4, 4));
  // The general fill still honours the L-shaped clip, but by a route that leaves needsFlush set.
  // Pixels (4, 9) and (9, 4) lie in one rectangle each; (9, 9) lies in neither and keeps its
  // zeros.
  fillRectWithPaint(&dc, solid("#0A141E"), RgbaColor(), 0, 0, 10, 10);
  EXPECT_TRUE(activeBackBuffer().needsFlush);
  EXPECT_EQ(shapePixel(*surface, 4, 9), (std::array<int, 4>{30, 20, 10, 255}));
  EXPECT_EQ(shapePixel(*surface, 9, 4), (std::array<int, 4>{30, 20, 10, 255}));
  EXPECT_EQ(shapePixel(*surface, 9, 9), (std::array<int, 4>{0, 0, 0, 0}));
  // A later in-place write flushes first.
  dc.resetClip();
  // The clip has to be simple again before this call, because under the L-shaped one the oval
  // would not be written in place and would not show the flush.
  rasterizeFillOval(&dc, solid("#FFFFFF"), RgbaColor(), 0, 0, 9, 9, 0, 0, 10, 10);
  EXPECT_FALSE(activeBackBuffer().needsFlush);
}

TEST(ShapeDrawingTest, NothingIsDrawnForDegenerateInput) {
  const auto surface = Surface::create(8, 8);
  Dc dc(surface.get());
  const Paint paint = solid("rgba(255, 0, 0, 0.5)");
  fillRectWithPaint(&dc, paint, RgbaColor(), 0, 0, 0, 5);
  fillRoundRectWithPaint(&dc, paint, RgbaColor(), 0, 0, 5, -1, 2);
  strokeRoundRectWithPaint(&dc, paint, RgbaColor(), 0, 0, 0, 0, 2, 1);
  fillOvalWithPaint(&dc, paint, RgbaColor(), 0, 0, 5, 0);
  strokeOvalWithPaint(&dc, paint, RgbaColor(), 0, 0, -2, 5, 1);
  fillPolygonWithPaint(&dc, paint, RgbaColor(), {0, 0, 5, 5});
  // Seven numbers are three points and a stray coordinate. The odd list is dropped whole; the
  // triangle in front of it is not drawn.
  fillPolygonWithPaint(&dc, paint, RgbaColor(), {0, 0, 5, 0, 5, 5, 0});
  strokePolylineWithPaint(&dc, paint, RgbaColor(), {3, 3}, false, 2);
  fillRectWithPaint(&dc, solid("none"), RgbaColor(), 0, 0, 8, 8);
  fillRectWithPaint(&dc, solid("rgba(255, 0, 0, 0)"), RgbaColor(), 0, 0, 8, 8);
  // The rectangle itself is a real one, so here it is the default colour that must leave no trace.
  rasterizeFillRoundRectSolid(&dc, RgbaColor(), 0, 0, 7, 7, 0, 0, 8, 8, 2);
  RasterImageBuffer empty;
  drawRasterImage(&dc, empty, 0, 0, 4, 4, 0, 0, 0, 0);
  // The surface starts as zeros and alpha is compared too, so even a black pixel drawn by mistake
  // would show.
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) EXPECT_EQ(shapePixel(*surface, x, y), (std::array<int, 4>{0, 0, 0, 0}));
  }
  // A null Dc is ignored everywhere.
  fillRectWithPaint(nullptr, paint, RgbaColor(), 0, 0, 4, 4);
  strokeLineWithPaint(nullptr, paint, RgbaColor(), 0, 0, 4, 4, 1);
  fillOpaqueRect(nullptr, 0, 0, 0, 4, 4);
  rasterizeLine(nullptr, paint, RgbaColor(), 0, 0, 4, 4, 0, 0, 4, 4, 1);
}

TEST(ShapeDrawingTest, ImagesArePremultipliedBeforeTheyAreBlended) {
  const auto surface = Surface::create(4, 4);
  Dc dc(surface.get());
  // Image bytes are red, green, blue, alpha and not premultiplied: 200 * 128 / 255 gives 100 and
  // 100 * 128 / 255 gives 50. The zero sizes in the call draw the image at its own 1 by 1, so the
  // pixel to the right stays empty.
  RasterImageBuffer image{1, 1, {200, 100, 0, 128}};
  drawRasterImage(&dc, image, 1, 1, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(shapePixel(*surface, 1, 1), (std::array<int, 4>{0, 50, 100, 128}));
  EXPECT_EQ(shapePixel(*surface, 2, 1), (std::array<int, 4>{0, 0, 0, 0}));
  // A source x beyond the image takes its last column, one pixel wide.
  RasterImageBuffer wide{2, 1, {10, 10, 10, 255, 90, 80, 70, 255}};
  // Source x 7 falls back to column 1, and that single column is stretched over all three target
  // pixels.
  drawRasterImage(&dc, wide, 0, 3, 3, 1, 7, 0, 5, 1);
  EXPECT_EQ(shapePixel(*surface, 0, 3), (std::array<int, 4>{70, 80, 90, 255}));
  EXPECT_EQ(shapePixel(*surface, 2, 3), (std::array<int, 4>{70, 80, 90, 255}));
}

TEST(RasterCoverageTest, CoverageFunctionsFollowTheSampleGrid) {
  // Radius 0, or a side of 1, gives whole pixels.
  EXPECT_EQ(roundRectCoverage(0, 0, 0, 0, 4, 4, 0), 1.0);
  EXPECT_EQ(roundRectCoverage(0, 3, 0, 0, 1, 9, 4), 1.0);
  // A radius above half the shorter side is cut; a negative one is 0.
  EXPECT_EQ(roundRectCoverage(0, 0, 0, 0, 10, 4, 99), roundRectCoverage(0, 0, 0, 0, 10, 4, 2));
  EXPECT_EQ(roundRectCoverage(0, 0, 0, 0, 10, 4, -3), 1.0);
  EXPECT_EQ(ovalCoverage(0, 0, 0, 0, 0, 5), 0.0);
  // An outline at least half the shorter side wide fills the oval.
  EXPECT_EQ(strokeOvalCoverage(5, 5, 0, 0, 10, 10, 5), 1.0);
  // The centre of a 10 by 10 oval lies well inside a ring 2 wide, so it stays uncovered.
  EXPECT_EQ(strokeOvalCoverage(5, 5, 0, 0, 10, 10, 2), 0.0);
  // Widths of 0 and below draw as 1.
  EXPECT_EQ(lineCoverage(2, 0, 0, 0.5, 10, 0.5, 0), lineCoverage(2, 0, 0, 0.5, 10, 0.5, 1));
  // Drawn 1 wide around y = 0, the line reaches from -0.5 to 0.5, and row 0 spans 0 to 1, so half
  // of the pixel is covered.
  EXPECT_EQ(lineCoverage(2, 0, 0, 0, 10, 0, -4), 0.5);
  EXPECT_EQ(strokeRoundRectCoverage(0, 5, 0, 0, 10, 10, 3, -1), 1.0);
  EXPECT_EQ(strokeRoundRectCoverage(1, 5, 0, 0, 10, 10, 3, -1), 0.0);
  // One point draws nothing; a closed two-point polyline is one segment.
  EXPECT_EQ(polylineCoverage(0, 0, {0.5, 0.5}, true, 4), 0.0);
  EXPECT_EQ(polylineCoverage(5, 0, {0, 0.5, 10, 0.5}, true, 1),
            polylineCoverage(5, 0, {0, 0.5, 10, 0.5}, false, 1));
  // A self-crossing polygon leaves an even-odd hole.
  const std::vector<std::int32_t> twice{0, 0, 10, 0, 10, 10, 0, 10, 0, 0, 10, 0, 10, 10, 0, 10};
  EXPECT_EQ(polygonCoverage(5, 5, twice), 0.0);
  EXPECT_EQ(polygonCoverage(5, 5, {0, 0, 10, 0, 10, 10, 0, 10}), 1.0);
  EXPECT_EQ(polygonCoverage(5, 5, {0, 0, 10, 10}), 0.0);
  // A segment of length 0 is measured as a point, here the 3-4-5 triangle.
  EXPECT_EQ(pointSegmentDistance(3, 4, 0, 0, 0, 0), 5.0);
}

TEST(RasterCoverageTest, OvalRowSpansHoldEveryCoveredPixel) {
  // A flat oval widens quickly within one row: the run is measured where
  // the row's samples see it widest.
  for (const auto &[w, h] : {std::pair{60, 3}, std::pair{9, 7}, std::pair{200, 2}, std::pair{1, 1}}) {
    // Rows -1 and h lie just outside the oval, so the loop also tries rows without any coverage.
    for (int row = -1; row <= h; ++row) {
      // The last argument widens the run by a margin, and both ends of the span are inclusive. A
      // positive margin must give an outer bound: no covered pixel may fall outside it.
      const auto span = ovalRowSpan(row, 3, 0, w, h, 2);
      for (int x = -2; x < w + 8; ++x) {
        if (ovalCoverage(x, row, 3, 0, w, h) > 0) {
          ASSERT_TRUE(span) << w << "x" << h << " row " << row;
          EXPECT_TRUE(x >= span->first && x <= span->second) << w << "x" << h << " " << x << ", " << row;
        }
      }
      // A negative margin gives the inner run instead, where each pixel must be covered
      // completely. Small or flat ovals may have no such run, hence the skip.
      const auto hole = ovalRowSpan(row, 3, 0, w, h, -2);
      if (!hole) continue;
      for (int x = hole->first; x <= hole->second; ++x) EXPECT_EQ(ovalCoverage(x, row, 3, 0, w, h), 1.0);
    }
  }
}

} // namespace
} // namespace zolv::runtime::gui

namespace zolv::runtime::gui {
namespace {

TEST(ShapeDrawingTest, ExtremeGeometryStaysOnTheSurface) {
  constexpr std::int32_t kMax = 2147483647;
  // Written as a subtraction because 2147483648 does not fit an int before the minus sign is
  // applied.
  constexpr std::int32_t kMin = -2147483647 - 1;
  const auto surface = Surface::create(16, 16);
  Dc dc(surface.get());
  const Paint paint = parsePaintText("rgba(200, 100, 50, 0.5)");
  const Paint opaque = parsePaintText("#FFFFFF");
  // The distance between the gradient's end points is 4294967295, more than an int32 can hold.
  const Paint gradient = parsePaintText("LinearGradient(-2147483648, 0, 2147483647, 5)[0: rgb(1, 2, 3), 1: rgb(4, 5, 6)]");
  for (const Paint *p : {&paint, &opaque, &gradient}) {
    fillRectWithPaint(&dc, *p, RgbaColor(), kMin, kMin, kMax, kMax);
    fillRoundRectWithPaint(&dc, *p, RgbaColor(), -5, -5, kMax, kMax, kMax);
    strokeRoundRectWithPaint(&dc, *p, RgbaColor(), kMin, 3, kMax, kMax, 40, kMax);
    // The right edge is -1073741824 + 2147483647 = 1073741823, which puts the centre near x = 0.
    // Rows -8 to 22 enclose the surface, so this oval covers all of it, and the opaque paint makes
    // each pixel's alpha 255.
    fillOvalWithPaint(&dc, *p, RgbaColor(), kMin / 2, -8, kMax, 30);
    strokeOvalWithPaint(&dc, *p, RgbaColor(), -1000000000, -3, 2000000000, 20, kMax);
    strokeOvalWithPaint(&dc, *p, RgbaColor(), -1000000000, -3, 2000000000, 20, 3);
    strokeLineWithPaint(&dc, *p, RgbaColor(), kMin, kMin, kMax, kMax, kMax);
    strokeLineWithPaint(&dc, *p, RgbaColor(), kMin, 8, kMax, 8, 2);
    fillPolygonWithPaint(&dc, *p, RgbaColor(), {kMin, kMin, kMax, 0, 0, kMax});
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Infinite and NaN points, and a NaN width, must neither hang the stroke nor lead to writes
    // outside the surface.
    strokePolylineWithPaint(&dc, *p, RgbaColor(), {-inf, 0, inf, 16, nan, 3, 1e300, -1e300}, true, nan);
    strokePolylineWithPaint(&dc, *p, RgbaColor(), {0, 0, 15, 15}, false, inf);
  }
  RasterImageBuffer image{2, 2, std::vector<std::uint8_t>(16, 200)};
  // The target ends at -1, left of and above the surface, while source x plus width exceeds the
  // int32 range.
  drawRasterImage(&dc, image, kMin, kMin, kMax, kMax, kMax, kMin, kMax, kMax);
  drawRasterImage(&dc, image, 3, 3, kMax, kMax, 0, 0, 0, 0);
  const std::uint8_t mask[1] = {255};
  dc.blendCoverageMask(3, kMax - 1, 1, 1, mask, 1, 0);
  // Everything was drawn within the surface: every pixel ends opaque.
  for (int y = 0; y < 16; ++y) {
    // Blending anything over an opaque pixel keeps its alpha at 255, so later shapes cannot undo
    // the full cover.
    for (int x = 0; x < 16; ++x) EXPECT_EQ(surface->pixelAt(x, y)[3], 255) << x << ", " << y;
  }
}

} // namespace
} // namespace zolv::runtime::gui

namespace zolv::runtime::gui {
namespace {

TEST(RasterTargetTest, WritesInPlaceOnlyIntoTheActiveBackBufferUnderASimpleClip) {
  // A thread of its own, so that its scratch bitmap starts empty.
  std::thread([] {
    const auto surface = Surface::create(20, 10);
    Dc dc(surface.get());
    {
      ActiveBackBufferScope binding(dc);
      RasterTarget target;
      ASSERT_TRUE(prepareRasterTarget(target, &dc, 2, 3, 5, 4, true));
      EXPECT_TRUE(target.direct);
      EXPECT_EQ(target.pixels, surface->pixels());
      // The stride counts pixels, not bytes: 20 is the surface's width.
      EXPECT_EQ(target.stride, 20);
      // A shape wholly outside the clip touches nothing, not even the scratch bitmap.
      dc.intersectClipRect(0, 0, 5, 5);
      rasterizeFillOval(&dc, parsePaintText("#FF0000"), RgbaColor(), 10, 6, 15, 9, 10, 6, 6, 4);
      // The null reference Dc only looks at the scratch bitmap and does not create it, so an empty
      // dc proves that the oval call did not either.
      EXPECT_FALSE(scratchBitmapFor(nullptr, 1, 1).dc);
      // A complex clip goes through the copy.
      ASSERT_TRUE(prepareRasterTarget(target, &dc, 2, 3, 5, 4, false));
      EXPECT_FALSE(target.direct);
      EXPECT_EQ(target.bufferContext, scratchBitmapFor(nullptr, 1, 1).dc.get());
      EXPECT_EQ(target.stride, 64);
    }
    // Outside a paint pass every target is a copy.
    RasterTarget target;
    // The binding ended with the block above, so even true in the last argument no longer gives a
    // direct target.
    ASSERT_TRUE(prepareRasterTarget(target, &dc, 0, 0, 3, 3, true));
    EXPECT_FALSE(target.direct);
  }).join();
}

} // namespace
} // namespace zolv::runtime::gui
