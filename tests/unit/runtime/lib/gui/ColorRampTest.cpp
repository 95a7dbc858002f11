// Gradient interpolation, ramps and the per-thread ramp cache.
#include "runtime/lib/gui/paint/ColorRamp.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace zolv::runtime::gui {
namespace {

Paint redToBlue() { return parsePaintText("LinearGradient(0, 0, 100, 0)[0: rgb(255, 0, 0), 1: rgba(0, 0, 255, 0.5)]"); }

TEST(GradientColorTest, InterpolatesBetweenTheStopsAroundAPosition) {
  const Paint paint = redToBlue();
  EXPECT_EQ(gradientColorAt(paint, -1), makeRgbaColor(255, 0, 0, 1.0));
  EXPECT_EQ(gradientColorAt(paint, 2), makeRgbaColor(0, 0, 255, 0.5));
  // 255 * 0.75 + 0.5 = 191.75; 255 * 0.25 + 0.5 = 64.25; alpha 0.875.
  EXPECT_EQ(gradientColorAt(paint, 0.25), makeRgbaColor(191, 0, 64, 0.875));
  const Paint hard = parsePaintText("LinearGradient(0,0,10,0)[0: rgb(0, 0, 0) 0.5: rgb(10, 0, 0) 0.5: rgb(200, 0, 0)"
                                    " 1: rgb(250, 0, 0)]");
  EXPECT_EQ(gradientColorAt(hard, 0.5).red, 10);
  // Just after the edge the blend starts from the second stop of the pair.
  EXPECT_EQ(gradientColorAt(hard, 0.6).red, 210);
}

TEST(ColorRampTest, MapsPixelCentresOntoTheLine) {
  const ColorRamp ramp = buildColorRamp(redToBlue(), RgbaColor());
  ASSERT_TRUE(ramp.isGradient);
  ASSERT_EQ(ramp.entries.size(), 1024u);
  EXPECT_EQ(sampleColorRamp(ramp, -20, 7), ramp.entries[0]);
  EXPECT_EQ(sampleColorRamp(ramp, 140, 0), ramp.entries[1023]);
  // Pixel 49's centre lies at 49.5 of 100: entry trunc(1023 * 0.495 + 0.5) = 506.
  EXPECT_EQ(&sampleColorRamp(ramp, 49, 3), &ramp.entries[506]);
  const ColorRamp diagonal = buildColorRamp(parsePaintText("LinearGradient(0, 0, 9, 9)[0: rgb(0,0,0), 1: rgb(255,255,255)]"),
                                            RgbaColor());
  // Pixel (4, 4) has its centre halfway: entry trunc(1023 * 0.5 + 0.5) = 512.
  EXPECT_EQ(&sampleColorRamp(diagonal, 4, 4), &diagonal.entries[512]);
}

TEST(ColorRampTest, CoincidentEndsDrawTheSolidColourOrTheFallback) {
  const RgbaColor fallback = makeRgbaColor(1, 2, 3, 0.5);
  const ColorRamp ramp = buildColorRamp(parsePaintText("LinearGradient(5, 5, 5, 5)[0: rgb(255, 0, 0)]"), fallback);
  EXPECT_FALSE(ramp.isGradient);
  EXPECT_EQ(ramp.solidColor, fallback);
  Paint solid;
  solid.color = makeRgbaColor(9, 9, 9, 1);
  EXPECT_EQ(sampleColorRamp(colorRampFor(solid, fallback), 3, 3), solid.color);
  EXPECT_EQ(sampleColorRamp(colorRampFor(Paint(), fallback), 3, 3), fallback);
}

TEST(ColorRampKeyTest, HashesFieldsWithFnv1a) {
  // Expected values from an independent FNV-1a model of the field bytes.
  EXPECT_EQ(colorRampKeyHash(colorRampKeyOf(redToBlue(), makeRgbaColor(0, 0, 0, 1.0))), 0x2ab8f156c1ded337ull);
  EXPECT_EQ(colorRampKeyHash(ColorRampKey()), 0x9d157a750ee5dcadull);
  ColorRampKey negativeZero = colorRampKeyOf(redToBlue(), RgbaColor());
  ColorRampKey positiveZero = negativeZero;
  negativeZero.stops[0].offset = -0.0;
  EXPECT_FALSE(colorRampKeysEqual(negativeZero, positiveZero));
  EXPECT_TRUE(colorRampKeysEqual(positiveZero, colorRampKeyOf(redToBlue(), RgbaColor())));
}

TEST(ColorRampCacheTest, KeepsOneRampPerKeyAndEmptiesAt256) {
  // A thread of its own: the cache belongs to the thread.
  std::thread([] {
  const Paint paint = redToBlue();
  EXPECT_EQ(colorRampCacheSize(), 0u);
  const ColorRamp &first = colorRampFor(paint, makeRgbaColor(0, 0, 0, 1));
  EXPECT_EQ(&colorRampFor(paint, makeRgbaColor(0, 0, 0, 1)), &first);
  colorRampFor(paint, makeRgbaColor(255, 255, 255, 1));
  EXPECT_EQ(colorRampCacheSize(), 2u);
  for (int i = 0; colorRampCacheSize() < kColorRampCacheLimit; ++i) {
    colorRampFor(parsePaintText("LinearGradient(0, 0, " + std::to_string(i + 1) + ", 0)[0: rgb(1, 2, 3)]"), RgbaColor());
  }
  EXPECT_EQ(colorRampCacheSize(), 256u);
  colorRampFor(parsePaintText("LinearGradient(0, 0, 1, 1)[0: rgb(9, 9, 9)]"), RgbaColor());
  EXPECT_EQ(colorRampCacheSize(), 1u);
  }).join();
}

} // namespace
} // namespace zolv::runtime::gui
