// The growth rule of the GUI's bitmaps, the scratch bitmap and back buffers.
#include "runtime/lib/gui/paint/ScratchBitmap.h"

#include <gtest/gtest.h>

#include <thread>

namespace zolv::runtime::gui {
namespace {

TEST(GrowBitmapExtentTest, GrowsByHalfInStepsOf64) {
  struct Case {
    std::int32_t current, needed, expected;
  };
  // Growth adds half the current extent or 256, whichever is more, then rounds up to 64: 600
  // becomes 900 and then 960, while 64 becomes 320. From 0 the need alone is rounded, an extent
  // that suffices stays as it is, a need of 0 or less gives 0, and overflow stops at 2147483647.
  const Case cases[] = {
      {0, 100, 128},   {128, 300, 384}, {1000, 1200, 1536}, {600, 601, 960}, {0, 0, 0},
      {500, -3, 0},    {300, 200, 300}, {0, 64, 64},        {64, 65, 320},   {0, 2147483647, 2147483647},
      {2000000000, 2100000000, 2147483647},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(growBitmapExtent(c.current, c.needed), c.expected) << c.current << ", " << c.needed;
  }
}

TEST(ScratchBitmapTest, GrowsOnlyWhenTooSmall) {
  // A thread of its own, so the bitmap starts empty.
  std::thread([] {
    Dc reference;
    ScratchBitmap &untouched = scratchBitmapFor(&reference, 0, 10);
    EXPECT_FALSE(untouched.dc);
    ScratchBitmap &first = scratchBitmapFor(&reference, 10, 10);
    ASSERT_NE(first.pixels, nullptr);
    EXPECT_EQ(first.width, 64);
    EXPECT_EQ(first.height, 64);
    EXPECT_EQ(first.dc->surface(), first.bitmap.get());
    std::uint8_t *pixels = first.pixels;
    EXPECT_EQ(scratchBitmapFor(&reference, 64, 30).pixels, pixels);
    // The sides grow separately: 64 + 256 makes the width 320, while a height of 10 still fits in
    // 64.
    ScratchBitmap &wider = scratchBitmapFor(&reference, 65, 10);
    EXPECT_EQ(wider.width, 320);
    EXPECT_EQ(wider.height, 64);
    // A null reference Dc returns the bitmap as it stands, without growing it.
    EXPECT_EQ(scratchBitmapFor(nullptr, 1000, 1000).width, 320);
  }).join();
}

TEST(BackBufferTest, GrowsToTheClientSize) {
  BackBuffer buffer;
  bool replaced = true;
  EXPECT_FALSE(ensureBackBuffer(buffer, 0, 600, replaced));
  ASSERT_TRUE(ensureBackBuffer(buffer, 800, 600, replaced));
  EXPECT_FALSE(replaced);
  EXPECT_EQ(buffer.width, 832);
  EXPECT_EQ(buffer.height, 640);
  std::uint8_t *pixels = buffer.pixels;
  ASSERT_TRUE(ensureBackBuffer(buffer, 800, 600, replaced));
  EXPECT_FALSE(replaced);
  EXPECT_EQ(buffer.pixels, pixels);
  // 832 + 416 = 1248 rounds up to 1280, and 600 still fits in 640. The first allocation did not
  // count as a replacement; this one does.
  ASSERT_TRUE(ensureBackBuffer(buffer, 900, 600, replaced));
  EXPECT_TRUE(replaced);
  EXPECT_EQ(buffer.width, 1280);
  EXPECT_EQ(buffer.height, 640);
  EXPECT_EQ(buffer.dc->surface(), buffer.bitmap.get());
}

} // namespace
} // namespace zolv::runtime::gui
