// The paint of the Painter's style objects.
#include "runtime/lib/LibraryServices.h"
#include "runtime/lib/gui/paint/Colors.h"

#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"

#include <gtest/gtest.h>

#include <string>

namespace zolv::runtime::gui {
namespace {

// Stores the numbers as given, even outside 0 to 255, so that any clamping seen in a test was done
// by paintFromStyle.
void *colorObject(std::int64_t red, std::int64_t green, std::int64_t blue, double alpha) {
  void *color = Zolv_allocObject("zolv.gui.windows.Color");
  Zolv_setField_i64(color, "_red", red);
  Zolv_setField_i64(color, "_green", green);
  Zolv_setField_i64(color, "_blue", blue);
  Zolv_setField_double(color, "_alpha", alpha);
  return color;
}

void *stopObject(double offset, void *color) {
  void *stop = Zolv_allocObject("zolv.gui.windows.GradientStop");
  Zolv_setField_double(stop, "_offset", offset);
  // A null colour leaves the field unset, which is how the tests build a stop that must be
  // dropped.
  if (color != nullptr) Zolv_setField_ptr(stop, "_color", color);
  return stop;
}

void *gradientObject(std::initializer_list<void *> stops) {
  void *gradient = Zolv_allocObject("zolv.gui.windows.LinearGradient");
  Zolv_setField_i64(gradient, "_x0", 1);
  Zolv_setField_i64(gradient, "_y0", 2);
  Zolv_setField_i64(gradient, "_x1", 0x100000003); // the low 32 bits count
  Zolv_setField_i64(gradient, "_y1", -4);
  void *list = zolv_collections_ArrayList_literal0();
  for (void *stop : stops) zolv_collections_ArrayList_add(list, stop);
  Zolv_setField_ptr(gradient, "_stops", list);
  return gradient;
}

TEST(PaintFromStyleTest, ReadsColourObjectsClamped) {
  std::string text = "left over";
  // The text starts filled to show that a style object empties it. The red 300 is held to 255, the
  // blue -7 to 0 and the alpha -1 to 0.
  const Paint paint = paintFromStyle(colorObject(300, 20, -7, -1), text);
  EXPECT_EQ(paint.color, makeRgbaColor(255, 20, 0, 0.0));
  EXPECT_FALSE(paint.isGradient);
  EXPECT_EQ(text, "");
}

TEST(PaintFromStyleTest, ReadsGradientObjectsWithSortedStops) {
  std::string text;
  // Four entries in descending order, of which the null and the stop without a colour fall out.
  // The offset -0.2 is held to 0 and 1.7 to 1, and the remaining two come back in ascending order.
  const Paint paint = paintFromStyle(gradientObject({stopObject(1.7, colorObject(0, 0, 255, 1)), nullptr,
                                                     stopObject(0.5, nullptr), stopObject(-0.2, colorObject(9, 8, 7, 0.5))}),
                                     text);
  ASSERT_TRUE(paint.isGradient);
  EXPECT_FALSE(paint.color.isSet);
  EXPECT_EQ(paint.x0, 1);
  EXPECT_EQ(paint.y0, 2);
  // 0x100000003 is 2 to the 32nd plus 3, so cutting it to 32 bits leaves 3.
  EXPECT_EQ(paint.x1, 3);
  EXPECT_EQ(paint.y1, -4);
  ASSERT_EQ(paint.stops.size(), 2u);
  EXPECT_EQ(paint.stops[0].offset, 0.0);
  EXPECT_EQ(paint.stops[0].color, makeRgbaColor(9, 8, 7, 0.5));
  EXPECT_EQ(paint.stops[1].offset, 1.0);
  // Stops without a colour object are dropped; with none left, no gradient.
  EXPECT_EQ(paintFromStyle(gradientObject({stopObject(0.5, nullptr)}), text), Paint());
}

TEST(PaintFromStyleTest, ReadsTextsAndNull) {
  std::string text;
  // A null style is no paint at all, yet its text is "none", unlike the empty text a style object
  // gives.
  EXPECT_EQ(paintFromStyle(nullptr, text), Paint());
  EXPECT_EQ(text, "none");
  const Paint paint = paintFromStyle(Zolv_stringDuplicate("  #102030 "), text);
  EXPECT_EQ(paint.color, makeRgbaColor(0x10, 0x20, 0x30, 1.0));
  // The spaces are ignored for reading the colour but stay in the text handed back.
  EXPECT_EQ(text, "  #102030 ");
  const Paint gradient = paintFromStyle(Zolv_stringDuplicate("LinearGradient(0, 0, 9, 0)[0: rgb(1, 2, 3)]"), text);
  EXPECT_TRUE(gradient.isGradient);
}

} // namespace
} // namespace zolv::runtime::gui
