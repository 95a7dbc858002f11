// Colour and gradient texts, and the per-thread paint-text cache.
#include "runtime/lib/gui/paint/Colors.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace zolv::runtime::gui {
namespace {

struct ColorCase {
  const char *text;
  bool isSet;
  int red, green, blue;
  double alpha;
};

const ColorCase kColorCases[] = {
    {"#FF000080", true, 255, 0, 0, 128 / 255.0},
    {"#ff0000", true, 255, 0, 0, 1.0},
    {"  #00ff00\t", true, 0, 255, 0, 1.0},
    {"#f00", false, 0, 0, 0, 1.0},
    {"#zz0000", true, 0, 0, 0, 1.0},
    {"#0z1020", true, 0, 16, 32, 1.0},
    {"rgba(300, -5, 10, 1.5)", true, 255, 0, 10, 1.0},
    {"rgba(1,2,3,0.5)", true, 1, 2, 3, 0.5},
    {"rgba( 1,2, 3,  0.25 )", true, 1, 2, 3, 0.25},
    {"rgba(1 , 2, 3, 0.5)", false, 0, 0, 0, 1.0},
    {"RGB(1, 2, 3)", false, 0, 0, 0, 1.0},
    {"rgb(1, 2, 3, 0.5)", true, 1, 2, 3, 1.0},
    {"rgba(1, 2, 3)", false, 0, 0, 0, 1.0},
    {"rgb(7, 8, 9)", true, 7, 8, 9, 1.0},
    {"rgba(1, 2, 3, -1)", true, 1, 2, 3, 0.0},
    {"none", false, 0, 0, 0, 1.0},
    {"transparent", false, 0, 0, 0, 1.0},
    {"red", false, 0, 0, 0, 1.0},
    {"", false, 0, 0, 0, 1.0},
};

TEST(ColorTextsTest, ReadTheColourForms) {
  for (const ColorCase &c : kColorCases) {
    SCOPED_TRACE(c.text);
    const RgbaColor color = parseColorText(c.text);
    EXPECT_EQ(color.isSet, c.isSet);
    EXPECT_EQ(color.red, c.red);
    EXPECT_EQ(color.green, c.green);
    EXPECT_EQ(color.blue, c.blue);
    EXPECT_DOUBLE_EQ(color.alpha, c.alpha);
  }
}

TEST(ColorTextsTest, MakeRgbaColorClamps) {
  const RgbaColor color = makeRgbaColor(300, -4, 20, -1);
  EXPECT_TRUE(color.isSet);
  EXPECT_EQ(color.red, 255);
  EXPECT_EQ(color.green, 0);
  EXPECT_EQ(color.blue, 20);
  EXPECT_EQ(color.alpha, 0.0);
  EXPECT_EQ(makeRgbaColor(1, 2, 3, 7.5).alpha, 1.0);
}

TEST(GradientTextsTest, ReadsAGradientWithSortedStops) {
  const Paint forward = parsePaintText("LinearGradient(0, 0, 100, 0)[0: rgb(255, 0, 0), 1: rgba(0, 0, 255, 0.5)]");
  ASSERT_TRUE(forward.isGradient);
  EXPECT_FALSE(forward.color.isSet);
  EXPECT_EQ(forward.x0, 0);
  EXPECT_EQ(forward.y0, 0);
  EXPECT_EQ(forward.x1, 100);
  EXPECT_EQ(forward.y1, 0);
  ASSERT_EQ(forward.stops.size(), 2u);
  EXPECT_EQ(forward.stops[0].offset, 0.0);
  EXPECT_EQ(forward.stops[0].color, makeRgbaColor(255, 0, 0, 1.0));
  EXPECT_EQ(forward.stops[1].offset, 1.0);
  EXPECT_EQ(forward.stops[1].color, makeRgbaColor(0, 0, 255, 0.5));
  const Paint backward = parsePaintText("LinearGradient(0, 0, 100, 0)[1: rgba(0, 0, 255, 0.5), 0: rgb(255, 0, 0)]");
  EXPECT_EQ(backward, forward);
}

TEST(GradientTextsTest, ClampsOffsetsAndKeepsTheOrderOfEqualOnes) {
  const Paint paint = parsePaintText("LinearGradient(1,2,3,4)[1.7: rgb(1, 1, 1) -0.2: rgb(2, 2, 2), 0.5: rgb(3, 3, 3)"
                                     " 0.5: rgb(4, 4, 4)]");
  ASSERT_TRUE(paint.isGradient);
  ASSERT_EQ(paint.stops.size(), 4u);
  EXPECT_EQ(paint.stops[0].offset, 0.0);
  EXPECT_EQ(paint.stops[0].color.red, 2);
  EXPECT_EQ(paint.stops[1].color.red, 3);
  EXPECT_EQ(paint.stops[2].color.red, 4);
  EXPECT_EQ(paint.stops[3].offset, 1.0);
}

TEST(GradientTextsTest, MalformedGradientsGiveTheDefaultPaint) {
  const char *texts[] = {
      "LinearGradient(0, 0, 100)[0: rgb(255, 0, 0)]",
      "LinearGradient(0, 0, 100, 0)[]",
      "LinearGradient(0, 0, 100, 0)[0.5: #ff0000]",
      "LinearGradient(0, 0, 100, 0)[0.5 rgb(1, 2, 3)]",
      "LinearGradient(0, 0, 100, 0)[x: rgb(1, 2, 3)]",
      "LinearGradient(0, 0, 100, 0)[0.5: rgb(1, 2, 3]",
      "LinearGradient(0, 0, 100, 0)]0: rgb(1, 2, 3)[",
      "LinearGradient(0, 0, 100, 0 [0: rgb(1, 2, 3)]",
      "lineargradient(0, 0, 100, 0)[0: rgb(1, 2, 3)]",
      "none",
  };
  for (const char *text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parsePaintText(text), Paint());
  }
}

TEST(GradientTextsTest, IntegerListsDropBlankPieces) {
  EXPECT_EQ(parseIntegerList(" 1, ,2,x, -3 ,"), (std::vector<std::int32_t>{1, 2, 0, -3}));
  EXPECT_TRUE(parseIntegerList("").empty());
}

TEST(PaintTextCacheTest, EmptiesItselfAfter1024Texts) {
  // A thread of its own: the cache belongs to the thread.
  std::thread([] {
  for (int i = 0; i < 1024; ++i) resolvePaintText("rgb(" + std::to_string(i % 256) + ", " + std::to_string(i / 256) + ", 0)");
  EXPECT_EQ(paintTextCacheSize(), 1024u);
  const Paint &known = resolvePaintText("rgb(5, 0, 0)");
  EXPECT_EQ(known.color, makeRgbaColor(5, 0, 0, 1.0));
  EXPECT_EQ(paintTextCacheSize(), 1024u);
  const Paint &fresh = resolvePaintText("#123456");
  EXPECT_EQ(fresh.color, makeRgbaColor(0x12, 0x34, 0x56, 1.0));
  EXPECT_EQ(paintTextCacheSize(), 1u);
  }).join();
}

} // namespace
} // namespace zolv::runtime::gui
