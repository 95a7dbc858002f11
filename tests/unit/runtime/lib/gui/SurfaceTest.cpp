// Surfaces and device contexts: the clip and its box, saved states, and
// the copying, scaling and blending operations.
#include "runtime/lib/gui/paint/Surface.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace zolv::runtime::gui {
namespace {

// Reads one pixel as its four bytes in memory order: blue, green, red, alpha, so makeColorRef(10,
// 20, 30) filled in comes back as {30, 20, 10, 255}. The pointer is read unchecked, so x and y
// must lie on the surface.
std::array<int, 4> pixelOf(const Surface &surface, int x, int y) {
  const std::uint8_t *p = surface.pixelAt(x, y);
  return {p[0], p[1], p[2], p[3]};
}

TEST(SurfaceTest, RefusesSizesItCannotHold) {
  EXPECT_EQ(Surface::create(0, 5), nullptr);
  EXPECT_EQ(Surface::create(5, -1), nullptr);
  EXPECT_EQ(Surface::create(Surface::kMaxExtent + 1, 1), nullptr);
  const auto surface = Surface::create(3, 2);
  ASSERT_TRUE(surface);
  // The last pixel of a 3 by 2 surface: a new surface starts as transparent black.
  EXPECT_EQ(pixelOf(*surface, 2, 1), (std::array<int, 4>{0, 0, 0, 0}));
}

TEST(SurfaceTest, WrapsPixelMemoryOwnedElsewhere) {
  std::uint8_t memory[2 * 2 * 4] = {};
  EXPECT_EQ(Surface::wrap(nullptr, 2, 2), nullptr);
  EXPECT_EQ(Surface::wrap(memory, 0, 2), nullptr);
  const auto surface = Surface::wrap(memory, 2, 2);
  ASSERT_TRUE(surface);
  Dc dc(surface.get());
  // The right and bottom edges are exclusive, so only pixel (1, 1) is filled. It begins at byte (1
  // * 2 + 1) * 4 = 12 of the caller's own buffer: blue at 12, alpha at 15.
  dc.fillRect({1, 1, 2, 2}, makeColorRef(7, 8, 9));
  EXPECT_EQ(memory[12], 9);
  EXPECT_EQ(memory[15], 255);
  EXPECT_EQ(memory[0], 0);
}

TEST(DcTest, ClipBoxTellsNullSimpleAndComplex) {
  Dc none;
  // A context without a surface reports Error, which is not the Null of an empty clip.
  EXPECT_EQ(none.clipBox().type, RegionType::Error);
  const auto surface = Surface::create(100, 80);
  Dc dc(surface.get());
  EXPECT_EQ(dc.clipBox().type, RegionType::Simple);
  EXPECT_EQ(dc.clipBox().box, (PixelRect{0, 0, 100, 80}));
  dc.intersectClipRect(10, 20, 300, 40);
  EXPECT_EQ(dc.clipBox().type, RegionType::Simple);
  EXPECT_EQ(dc.clipBox().box, (PixelRect{10, 20, 100, 40}));
  // Rows 50 to 60 miss the clip's rows 20 to 40, so nothing is left.
  dc.intersectClipRect(50, 50, 60, 60);
  EXPECT_EQ(dc.clipBox().type, RegionType::Null);
  // Selecting replaces the clip, where intersecting could never widen the empty one. The box spans
  // both rectangles, the gap between them included.
  dc.selectClipRects({{0, 0, 10, 10}, {20, 5, 30, 40}});
  EXPECT_EQ(dc.clipBox().type, RegionType::Complex);
  EXPECT_EQ(dc.clipBox().box, (PixelRect{0, 0, 30, 40}));
  dc.resetClip();
  dc.intersectClipRoundRect({10, 10, 31, 21, 6, 6});
  EXPECT_EQ(dc.clipBox().type, RegionType::Complex);
  EXPECT_EQ(dc.clipBox().box, (PixelRect{10, 10, 30, 20}));
  // An empty list means an empty clip, not the absence of one; resetClip is what lifts the clip.
  dc.selectClipRects({});
  EXPECT_EQ(dc.clipBox().type, RegionType::Null);
}

TEST(DcTest, TheClipStaysInDeviceCoordinatesWhenTheSurfaceGrows) {
  const auto small = Surface::create(10, 10);
  const auto large = Surface::create(40, 40);
  Dc dc(small.get());
  dc.intersectClipRect(2, 2, 30, 30);
  EXPECT_EQ(dc.clipBox().box, (PixelRect{2, 2, 10, 10}));
  // The clip itself still reaches to 30, and only the reported box was cut to the small surface. A
  // clip trimmed when it was set would still end at 10 here.
  dc.selectSurface(large.get());
  EXPECT_EQ(dc.clipBox().type, RegionType::Simple);
  EXPECT_EQ(dc.clipBox().box, (PixelRect{2, 2, 30, 30}));
  dc.resetClip();
  dc.intersectClipRoundRect({0, 0, 21, 11, 0, 0});
  EXPECT_EQ(dc.clipBox().box, (PixelRect{0, 0, 20, 10}));
}

TEST(DcTest, RoundedMasksLeaveOutTheirCornersAndTheLastRowAndColumn) {
  const RoundRectMask mask{0, 0, 11, 11, 6, 6}; // pixels 0..9, corner radius 3
  EXPECT_TRUE(roundRectMaskContains(mask, 5, 0));
  EXPECT_TRUE(roundRectMaskContains(mask, 9, 5));
  EXPECT_FALSE(roundRectMaskContains(mask, 10, 5));
  EXPECT_FALSE(roundRectMaskContains(mask, 0, 0));
  EXPECT_FALSE(roundRectMaskContains(mask, 9, 9));
  EXPECT_TRUE(roundRectMaskContains(mask, 1, 1));
  // The rows and columns run past the mask on both sides, so rows without any mask pixel must give
  // an empty run too. Both functions have to agree on each pixel, as one shape is described twice.
  for (int y = -1; y <= 11; ++y) {
    std::int32_t start = 0;
    std::int32_t end = 0;
    roundRectMaskRowRun(mask, y, start, end);
    for (int x = -2; x <= 12; ++x) {
      EXPECT_EQ(roundRectMaskContains(mask, x, y), x >= start && x < end) << x << ", " << y;
    }
  }
}

TEST(DcTest, SaveAndRestoreKeepClipFontAndTextColour) {
  const auto surface = Surface::create(50, 50);
  Dc dc(surface.get());
  dc.setTextColor(makeColorRef(1, 2, 3));
  // save returns the new depth, counted from 1, and restore takes that number back.
  EXPECT_EQ(dc.save(), 1);
  dc.intersectClipRect(0, 0, 10, 10);
  dc.setTextColor(makeColorRef(9, 9, 9));
  EXPECT_EQ(dc.save(), 2);
  dc.selectClipRects({{0, 0, 5, 5}, {6, 6, 8, 8}});
  // -1 pops the newest state. A positive number names a level, and restore(2) fails below because
  // only level 1 is left.
  EXPECT_TRUE(dc.restore(-1));
  EXPECT_EQ(dc.clipBox().box, (PixelRect{0, 0, 10, 10}));
  EXPECT_EQ(dc.saveDepth(), 1);
  EXPECT_FALSE(dc.restore(2));
  EXPECT_TRUE(dc.restore(1));
  EXPECT_EQ(dc.clipBox().box, (PixelRect{0, 0, 50, 50}));
  EXPECT_EQ(dc.textColor(), makeColorRef(1, 2, 3));
  EXPECT_FALSE(dc.restore(-1));
}

TEST(DcTest, FillRectWritesOnlyVisiblePixels) {
  const auto surface = Surface::create(20, 10);
  Dc dc(surface.get());
  // The first two rectangles overlap and the third passes the right edge at 20, as does the fill
  // itself on both sides.
  dc.selectClipRects({{0, 0, 5, 10}, {3, 0, 8, 2}, {12, 4, 40, 6}});
  dc.fillRect({-5, 1, 30, 5}, makeColorRef(10, 20, 30));
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 20; ++x) {
      // Of the filled rows 1 to 4, columns 5 to 7 show only in row 1 and columns from 12 on only
      // in row 4.
      const bool inside = y >= 1 && y < 5 && ((x < 5) || (x < 8 && y < 2) || (x >= 12 && y >= 4));
      EXPECT_EQ(pixelOf(*surface, x, y), inside ? (std::array<int, 4>{30, 20, 10, 255}) : (std::array<int, 4>{0, 0, 0, 0}))
          << x << ", " << y;
    }
  }
}

TEST(DcTest, BitBltCopiesThroughTheTargetClip) {
  const auto from = Surface::create(4, 4);
  const auto to = Surface::create(6, 6);
  for (int y = 0; y < 4; ++y) {
    // Each blue byte tells its source position, and the + 1 keeps pixel (0, 0) apart from
    // untouched zeros.
    for (int x = 0; x < 4; ++x) from->pixelAt(x, y)[0] = static_cast<std::uint8_t>(10 * y + x + 1);
  }
  Dc source(from.get());
  Dc target(to.get());
  target.intersectClipRect(0, 0, 6, 3);
  // Target (x, y) shows source (x, y - 1), so (3, 2) takes 10 * 1 + 3 + 1 = 14.
  EXPECT_TRUE(bitBlt(target, 1, 1, 5, 5, source, 1, 0));
  EXPECT_EQ(to->pixelAt(1, 1)[0], 2);
  EXPECT_EQ(to->pixelAt(3, 2)[0], 14);
  EXPECT_EQ(to->pixelAt(4, 1)[0], 0); // source column 4 lies off the source
  EXPECT_EQ(to->pixelAt(1, 3)[0], 0); // clipped
  EXPECT_FALSE(bitBlt(target, 0, 0, 0, 2, source, 0, 0));
}

TEST(DcTest, StretchBltTakesTheNearestSourcePixel) {
  const auto from = Surface::create(3, 1);
  for (int x = 0; x < 3; ++x) from->pixelAt(x, 0)[1] = static_cast<std::uint8_t>(100 + x);
  const auto to = Surface::create(7, 2);
  Dc source(from.get());
  Dc target(to.get());
  ASSERT_TRUE(stretchBlt(target, 0, 0, 7, 2, source, 0, 0, 3, 1));
  // Target column i shows source column (2i + 1) * 3 / 14.
  const int expected[7] = {100, 100, 101, 101, 101, 102, 102};
  // Column 2 gives 5 * 3 / 14 = 1, hence 101. Both rows match because the single source row is
  // stretched over them.
  for (int x = 0; x < 7; ++x) {
    EXPECT_EQ(to->pixelAt(x, 0)[1], expected[x]) << x;
    EXPECT_EQ(to->pixelAt(x, 1)[1], expected[x]) << x;
  }
}

TEST(DcTest, AlphaBlendComposesPremultipliedSourceOver) {
  const auto from = Surface::create(2, 1);
  // The colour bytes are already multiplied by their alpha. The second pixel is opaque and simply
  // replaces the target.
  const std::uint8_t pixels[8] = {0, 50, 100, 128, 10, 20, 30, 255};
  std::copy(pixels, pixels + 8, from->pixels());
  const auto to = Surface::create(2, 1);
  for (int x = 0; x < 2; ++x) {
    std::uint8_t *p = to->pixelAt(x, 0);
    p[0] = 200;
    p[1] = 100;
    p[2] = 50;
    p[3] = 255;
  }
  Dc source(from.get());
  Dc target(to.get());
  ASSERT_TRUE(alphaBlend(target, 0, 0, 2, 1, source, 0, 0, 2, 1));
  // d' = s + (d * (255 - a) + 127) / 255 with a = 128: 200 * 127 -> 100.
  EXPECT_EQ(pixelOf(*to, 0, 0), (std::array<int, 4>{0 + 100, 50 + 50, 100 + 25, 255}));
  EXPECT_EQ(pixelOf(*to, 1, 0), (std::array<int, 4>{10, 20, 30, 255}));
  // Columns 1 and 2 of a source 2 wide: a source rectangle that leaves the surface is refused,
  // where bitBlt copies the part that exists.
  EXPECT_FALSE(alphaBlend(target, 0, 0, 2, 1, source, 1, 0, 2, 1));
}

TEST(DcTest, CoverageMasksBlendAnOpaqueColour) {
  const auto surface = Surface::create(3, 1);
  Dc dc(surface.get());
  const std::uint8_t mask[3] = {0, 128, 255};
  dc.blendCoverageMask(0, 0, 3, 1, mask, 3, makeColorRef(255, 255, 255));
  EXPECT_EQ(pixelOf(*surface, 0, 0), (std::array<int, 4>{0, 0, 0, 0}));
  // Half coverage scales the colour, but the alpha becomes 255, not 128. Coverage 0 leaves the
  // pixel as it was, alpha included.
  EXPECT_EQ(pixelOf(*surface, 1, 0), (std::array<int, 4>{128, 128, 128, 255}));
  EXPECT_EQ(pixelOf(*surface, 2, 0), (std::array<int, 4>{255, 255, 255, 255}));
}

} // namespace
} // namespace zolv::runtime::gui
