// The Painter's native side: its canvas state (clip, transform, save stack),
// the recording natives with their transform and clip stamping, the command
// text language, and the replay onto a surface through the window's theme.
#include <gtest/gtest.h>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/lib/LibraryServices.h"
#include "runtime/lib/collections/CollectionNatives.h"
#include "runtime/lib/gui/GuiWindowState.h"
#include "runtime/lib/gui/paint/ActiveBackBuffer.h"
#include "runtime/lib/gui/paint/Surface.h"
#include "runtime/lib/gui/painter/PainterExport.h"
#include "runtime/lib/gui/painter/PainterReplay.h"
#include "runtime/lib/gui/painter/PainterState.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zolv::runtime::gui::windows {
namespace {

// A Painter object with the transform fields of a fresh one.
void *newPainter() {
  void *painter = Zolv_allocObject("zolv.gui.windows.Painter");
  // With the second diagonal value this makes the identity, the transform that a restore is later
  // expected to bring back.
  Zolv_setField_double(painter, "_transformA", 1.0);
  Zolv_setField_double(painter, "_transformD", 1.0);
  return painter;
}

void *newColor(std::int64_t red, std::int64_t green, std::int64_t blue, double alpha) {
  void *color = Zolv_allocObject("zolv.gui.windows.Color");
  Zolv_setField_i64(color, "_red", red);
  Zolv_setField_i64(color, "_green", green);
  Zolv_setField_i64(color, "_blue", blue);
  Zolv_setField_double(color, "_alpha", alpha);
  return color;
}

// Makes a runtime string from a literal; the recording natives take such a string as text, as font
// or as style.
char *text(const char *value) { return newRuntimeString(std::string_view(value)); }

void *stringList(std::initializer_list<const char *> items) {
  void *list = Zolv_allocObject("ArrayList");
  for (const char *item : items) zolv_collections_ArrayList_add(list, text(item));
  return list;
}

// The painter must have used a native before, because a lookup with false makes no state and
// returns null for a painter without one.
const PainterClip &clipOf(void *painter) { return findPainterState(painter, false)->clip; }

// Has the same precondition as clipOf. The tests fetch the list after their recordings and then
// read it in recording order.
const std::vector<PainterCommand> &commandsOf(void *painter) { return findPainterState(painter, false)->commands; }

TEST(PainterCanvasTest, AnEmptyClipRectangleClipsEverythingAwayAndStaysEmpty) {
  void *painter = newPainter();
  zolv_gui_windows_Painter__intersectNativeClipRoundRect(painter, 0, 0, 50, 50, 5);
  EXPECT_TRUE(clipOf(painter).hasRoundClip);
  zolv_gui_windows_Painter__intersectNativeClipRect(painter, 10, 10, 0, 30);
  PainterClip empty;
  // Apart from this flag the expected clip is a default one, so the rounded clip set before must
  // have gone as well.
  empty.hasClip = true;
  EXPECT_EQ(clipOf(painter), empty);
  // Intersecting with a larger rectangle must not widen an empty clip again; the flag stays set,
  // or drawing would become unclipped.
  zolv_gui_windows_Painter__intersectNativeClipRect(painter, 0, 0, 100, 100);
  EXPECT_TRUE(clipOf(painter).hasClip);
  EXPECT_EQ(clipOf(painter).width, 0);
  EXPECT_EQ(clipOf(painter).height, 0);
}

TEST(PainterCanvasTest, RectanglesIntersectAndTheFirstRoundedClipStays) {
  void *painter = newPainter();
  // Spans x 10 to 110 and y 20 to 70. The next one spans x 50 to 150 and y 0 to 40, which leaves x
  // 50 to 110 and y 20 to 40, that is 60 by 20.
  zolv_gui_windows_Painter__intersectNativeClipRect(painter, 10, 20, 100, 50);
  zolv_gui_windows_Painter__intersectNativeClipRect(painter, 50, 0, 100, 40);
  EXPECT_EQ(clipOf(painter).x, 50);
  EXPECT_EQ(clipOf(painter).y, 20);
  EXPECT_EQ(clipOf(painter).width, 60);
  EXPECT_EQ(clipOf(painter).height, 20);
  zolv_gui_windows_Painter__intersectNativeClipRoundRect(painter, 55, 22, 30, 20, 100);
  // The second rounded rectangle still narrows the box to x 60 to 70, but the rounded part keeps
  // the geometry of the first one.
  zolv_gui_windows_Painter__intersectNativeClipRoundRect(painter, 60, 25, 10, 10, 3);
  const PainterClip &clip = clipOf(painter);
  EXPECT_EQ(clip.x, 60);
  EXPECT_EQ(clip.width, 10);
  EXPECT_TRUE(clip.hasRoundClip);
  EXPECT_EQ(clip.roundX, 55);
  EXPECT_EQ(clip.roundWidth, 30);
  EXPECT_EQ(clip.roundRadius, 10); // 100 held to half of min(30, 20)
  void *other = newPainter();
  // A negative radius is held to 0 from below, the counterpart of the upper limit checked above.
  zolv_gui_windows_Painter__intersectNativeClipRoundRect(other, 0, 0, 30, 20, -5);
  EXPECT_EQ(clipOf(other).roundRadius, 0);
  zolv_gui_windows_Painter__resetNativeClip(other);
  EXPECT_EQ(clipOf(other), PainterClip{});
}

TEST(PainterCanvasTest, ClipPathsTakeOnlyWellFormedRectangles) {
  std::int32_t x = 0, y = 0, w = 0, h = 0;
  EXPECT_TRUE(parseClipRectText("rect(1, 2, 3, 4)", x, y, w, h));
  EXPECT_EQ(std::vector<std::int32_t>({x, y, w, h}), std::vector<std::int32_t>({1, 2, 3, 4}));
  EXPECT_TRUE(parseClipRectText("rect(1,2,3,4)", x, y, w, h));
  // Signs, spaces around a number and text behind the last number are accepted.
  EXPECT_TRUE(parseClipRectText("rect( -1 , +2 ,3 ,4 junk)", x, y, w, h));
  EXPECT_EQ(x, -1);
  // Refused are a width of 0, a capital R, missing commas, too few numbers, a missing closing
  // bracket, no numbers at all and a letter in place of a number.
  for (const char *bad : {"rect(1, 2, 0, 4)", "Rect(1, 2, 3, 4)", "rect(1 2 3 4)", "rect(1, 2, 3)", "rect(1, 2, 3, 4",
                          "rect()", "rect(", "", "rect(a, 2, 3, 4)"}) {
    EXPECT_FALSE(parseClipRectText(bad, x, y, w, h)) << bad;
  }
  void *painter = newPainter();
  // The two malformed entries are skipped and the others intersected in turn, leaving (10, 10, 50,
  // 50). Had the capitalised entry counted, its 1 by 1 corner would have emptied the clip.
  zolv_gui_windows_Painter__intersectNativeClipPath(
      painter, stringList({"rect(0, 0, 100, 100)", "rect(1 2 3 4)", "rect(10, 10, 50, 50)", "Rect(0, 0, 1, 1)"}));
  EXPECT_EQ(clipOf(painter).x, 10);
  EXPECT_EQ(clipOf(painter).width, 50);
}

TEST(PainterCanvasTest, TransformsWithinATinyDistanceOfTheIdentityCountAsIt) {
  void *painter = newPainter();
  // The two shifts bracket the limit: 1e-13 still counts as no transform, 1e-11 does not.
  zolv_gui_windows_Painter__setNativeTransform(painter, 1, 0, 0, 1, 1e-13, 0);
  EXPECT_TRUE(findPainterState(painter, false)->transformIsIdentity);
  zolv_gui_windows_Painter__setNativeTransform(painter, 1, 0, 0, 1, 1e-11, 0);
  EXPECT_FALSE(findPainterState(painter, false)->transformIsIdentity);
}

// Saving has to keep two things: which object each field points to, and what the dash list and the
// shadow colour contain. Putting back the pointers alone would miss changes made inside the same
// objects.
TEST(PainterCanvasTest, RestoreBringsBackTheObjectsAndUndoesChangesInsideThem) {
  void *painter = newPainter();
  void *dash = Zolv_allocObject("ArrayList");
  zolv_collections_ArrayList_addPrimitiveDouble(dash, 4.0, "Double");
  zolv_collections_ArrayList_addPrimitiveDouble(dash, 2.0, "Double");
  void *shadow = newColor(10, 20, 30, 0.5);
  void *fill = newColor(1, 2, 3, 1.0);
  Zolv_setField_ptr(painter, "_lineDash", dash);
  Zolv_setField_ptr(painter, "_shadowColor", shadow);
  Zolv_setField_ptr(painter, "_fillStyle", fill);
  Zolv_setField_double(painter, "_lineWidth", 3.0);
  zolv_gui_windows_Painter__intersectNativeClipRect(painter, 0, 0, 40, 40);
  zolv_gui_windows_Painter__saveNativeState(painter);

  // From here to the restore, the dash list and the shadow colour are changed in place while the
  // fill is swapped for a new object, so both kinds of change are undone by one restore.
  zolv_collections_ArrayList_clear(dash);
  zolv_collections_ArrayList_addPrimitiveDouble(dash, 9.0, "Double");
  Zolv_setField_i64(shadow, "_red", 200);
  Zolv_setField_ptr(painter, "_fillStyle", newColor(9, 9, 9, 1.0));
  Zolv_setField_double(painter, "_lineWidth", 7.0);
  // Written to the field directly, without setNativeTransform; the restore must leave both the
  // field and the native state's flag at the identity.
  Zolv_setField_double(painter, "_transformA", 2.0);
  zolv_gui_windows_Painter__intersectNativeClipRect(painter, 0, 0, 10, 10);
  zolv_gui_windows_Painter__restoreNativeState(painter);

  EXPECT_EQ(Zolv_getField_ptr(painter, "_fillStyle"), fill);
  EXPECT_EQ(Zolv_getField_ptr(painter, "_lineDash"), dash);
  // The same list object is expected, filled again with its two old values 4 and 2.
  ASSERT_EQ(zolv_collections_ArrayList_size(dash), 2);
  EXPECT_EQ(Zolv_getField_double(zolv_collections_ArrayList_operator_index(dash, 1), "_value"), 2.0);
  EXPECT_EQ(Zolv_getField_i64(shadow, "_red"), 10);
  EXPECT_EQ(Zolv_getField_double(painter, "_lineWidth"), 3.0);
  EXPECT_EQ(Zolv_getField_double(painter, "_transformA"), 1.0);
  EXPECT_EQ(clipOf(painter).width, 40);
  EXPECT_TRUE(findPainterState(painter, false)->transformIsIdentity);
  // Nothing left to restore: nothing changes.
  zolv_gui_windows_Painter__restoreNativeState(painter);
  // The save stack is empty by now, so this second restore has to leave the fill of the first one
  // in place.
  EXPECT_EQ(Zolv_getField_ptr(painter, "_fillStyle"), fill);
}

// Each level gets a fill whose red is its depth, so a restore that took the wrong level would show
// up as a different object.
TEST(PainterCanvasTest, SeventeenSavesGrowTheSavedObjectsAndEachRestoreGetsItsOwn) {
  void *painter = newPainter();
  std::vector<void *> fills;
  for (int depth = 0; depth < 17; ++depth) {
    fills.push_back(newColor(depth, 0, 0, 1.0));
    Zolv_setField_ptr(painter, "_fillStyle", fills.back());
    zolv_gui_windows_Painter__saveNativeState(painter);
  }
  auto state = findPainterState(painter, false);
  // Seventeen saves are held in an array of 32 slots; the check after the loop shows that popping
  // them does not shrink it.
  EXPECT_EQ(state->savedObjectsCapacity, 32u);
  Zolv_gcCollect(); // the saved objects are roots
  // Goes from the last save back to the first, since saves and restores work as a stack.
  for (int depth = 16; depth >= 0; --depth) {
    zolv_gui_windows_Painter__restoreNativeState(painter);
    EXPECT_EQ(Zolv_getField_ptr(painter, "_fillStyle"), fills[depth]) << depth;
    // The slot just popped must be null: the array keeps its size, and a pointer left in it would
    // still refer to a fill that is no longer saved.
    EXPECT_EQ(state->savedObjects[depth].fillStyle, nullptr);
  }
  EXPECT_EQ(state->savedObjectsCapacity, 32u);
}

TEST(PainterCanvasTest, RestoringAPainterThatNeverUsedANativeMakesNoState) {
  void *painter = newPainter();
  // Compares with the count before instead of 0, because painters of other tests may still be
  // registered in this process.
  std::size_t before = painterStateCount();
  zolv_gui_windows_Painter__restoreNativeState(painter);
  EXPECT_EQ(painterStateCount(), before);
  EXPECT_EQ(findPainterState(painter, false), nullptr);
  // A null painter must be accepted by both natives; the test passes if the calls return.
  zolv_gui_windows_Painter__restoreNativeState(nullptr);
  zolv_gui_windows_Painter__saveNativeState(nullptr);
}

TEST(PainterRecordingTest, ScalingMapsGeometryRadiusAndLineWidth) {
  void *painter = newPainter();
  void *style = newColor(255, 0, 0, 1.0);
  // Doubles both axes: the box (10, 10, 20, 10) is recorded as (20, 20, 40, 20), the radius 4 as 8
  // and the line width 1.5 as 3.
  zolv_gui_windows_Painter__setNativeTransform(painter, 2, 0, 0, 2, 0, 0);
  zolv_gui_windows_Painter__recordFillRoundRectNative(painter, 10, 10, 20, 10, 4, style);
  zolv_gui_windows_Painter__recordStrokeOvalNative(painter, 0, 0, 5, 5, style, 1.5);
  const auto &commands = commandsOf(painter);
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].x, 20);
  EXPECT_EQ(commands[0].y, 20);
  EXPECT_EQ(commands[0].width, 40);
  EXPECT_EQ(commands[0].height, 20);
  EXPECT_EQ(commands[0].radius, 8);
  // A style object is turned into a paint while recording, so the replay does not need the object
  // again.
  EXPECT_TRUE(commands[0].paintResolved);
  EXPECT_EQ(commands[0].paint.color.red, 255);
  EXPECT_EQ(commands[1].lineWidth, 3.0);
  EXPECT_EQ(commands[1].kind, PainterCommandKind::StrokeOval);
}

TEST(PainterRecordingTest, ARotatedRectangleIsRecordedAsItsBoundingBox) {
  void *painter = newPainter();
  // A quarter turn that sends (x, y) to (-y, x). The rectangle spans x 10 to 40 and y 20 to 60, so
  // the result spans x -60 to -20 and y 10 to 40: the box (-60, 10, 40, 30).
  zolv_gui_windows_Painter__setNativeTransform(painter, 0, 1, -1, 0, 0, 0);
  zolv_gui_windows_Painter__recordFillOvalNative(painter, 10, 20, 30, 40, nullptr);
  const PainterCommand &command = commandsOf(painter).at(0);
  EXPECT_EQ(std::vector<std::int32_t>({command.x, command.y, command.width, command.height}),
            std::vector<std::int32_t>({-60, 10, 40, 30}));
  EXPECT_EQ(command.paintText, "none");
  void *flipped = newPainter();
  // Mirrors vertically, y becoming 100 - y. The edges 10 and 40 land at 90 and 60, and the box
  // must start at the smaller one with a positive height of 30.
  zolv_gui_windows_Painter__setNativeTransform(flipped, 1, 0, 0, -1, 0, 100);
  zolv_gui_windows_Painter__recordFillRoundRectNative(flipped, 10, 10, 20, 30, 0, nullptr);
  const PainterCommand &normalised = commandsOf(flipped).at(0);
  EXPECT_EQ(std::vector<std::int32_t>({normalised.x, normalised.y, normalised.width, normalised.height}),
            std::vector<std::int32_t>({10, 60, 20, 30}));
}

TEST(PainterRecordingTest, TextPositionsMoveAndPixelSizesScaleWithTheVerticalScale) {
  // The number before "px" is multiplied and the words around it stay. 12.5 times 2 is written as
  // 25 without decimals, and 0.4 times 1.5 gives 1.
  EXPECT_EQ(scaleFontSize("bold 12px Sans", 3), "bold 36px Sans");
  EXPECT_EQ(scaleFontSize("12.5px Arial", 2), "25px Arial");
  EXPECT_EQ(scaleFontSize("0.4px Arial", 1.5), "1px Arial");
  // Another unit, a missing number, a factor of 1, a negative factor and an empty font each leave
  // the text as it was.
  EXPECT_EQ(scaleFontSize("12pt Arial", 2), "12pt Arial");
  EXPECT_EQ(scaleFontSize("px Arial", 2), "px Arial");
  EXPECT_EQ(scaleFontSize("12px Arial", 1), "12px Arial");
  EXPECT_EQ(scaleFontSize("12px Arial", -2), "12px Arial");
  EXPECT_EQ(scaleFontSize("", 2), "");
  void *painter = newPainter();
  // Horizontal scale 2 and vertical scale 3, moved by (5, 7). The point (10, 20) lands at (10 * 2
  // + 5, 20 * 3 + 7) = (25, 67), and the font takes the factor 3, not 2.
  zolv_gui_windows_Painter__setNativeTransform(painter, 2, 0, 0, 3, 5, 7);
  zolv_gui_windows_Painter__recordFillTextNative(painter, text("Hi"), 10, 20, text("bold 12px Sans"), nullptr);
  // A null text or font is recorded as an empty string, so later code has a string to read in both
  // places.
  zolv_gui_windows_Painter__recordStrokeTextNative(painter, nullptr, 1, 1, nullptr, nullptr);
  const auto &commands = commandsOf(painter);
  EXPECT_EQ(commands[0].x, 25);
  EXPECT_EQ(commands[0].y, 67);
  EXPECT_EQ(commands[0].font, "bold 36px Sans");
  EXPECT_EQ(commands[0].text, "Hi");
  EXPECT_EQ(commands[1].text, "");
  EXPECT_EQ(commands[1].font, "");
}

TEST(PainterRecordingTest, ListsAreCopiedAndAnOddLastValueIsNotTransformed) {
  void *painter = newPainter();
  zolv_gui_windows_Painter__setNativeTransform(painter, 1, 0, 0, 1, 100, 200);
  void *points = Zolv_allocObject("ArrayList");
  // The list alternates x and y. Moved by (100, 200), the pairs (1, 2) and (3, 4) become (101,
  // 202) and (103, 204); the last 5 has no partner and stays 5.
  for (std::int64_t value : {1, 2, 3, 4, 5}) zolv_collections_ArrayList_add(points, Zolv_boxInt(value));
  zolv_gui_windows_Painter__recordStrokeLinesNative(painter, points, text("#000000"), 2.0);
  // A null list is not refused: the command is recorded with no points.
  zolv_gui_windows_Painter__recordFillPolygonNative(painter, nullptr, text("#000000"));
  const auto &commands = commandsOf(painter);
  EXPECT_EQ(commands[0].points, (std::vector<std::int32_t>{101, 202, 103, 204, 5}));
  EXPECT_TRUE(commands[1].points.empty());
}

// A recording copies the current clip into its command, so the reset between the two lines changes
// what the second one carries and leaves the first as it was.
TEST(PainterRecordingTest, CommandsKeepTheClipOfTheirRecording) {
  void *painter = newPainter();
  zolv_gui_windows_Painter__setNativeTransform(painter, 2, 0, 0, 2, 0, 0);
  // Under the scale of 2 the clip (5, 6, 70, 80) with radius 9 becomes (10, 12, 140, 160) with
  // radius 18.
  zolv_gui_windows_Painter__intersectNativeClipRoundRect(painter, 5, 6, 70, 80, 9);
  zolv_gui_windows_Painter__recordStrokeLineNative(painter, 0, 0, 10, 10, nullptr, 1.0);
  zolv_gui_windows_Painter__resetNativeClip(painter);
  zolv_gui_windows_Painter__recordStrokeLineNative(painter, 0, 0, 10, 10, nullptr, 1.0);
  const auto &commands = commandsOf(painter);
  EXPECT_TRUE(commands[0].hasClip);
  EXPECT_EQ(commands[0].clipX, 10); // the clip is given in the transform's space
  EXPECT_EQ(commands[0].clipWidth, 140);
  EXPECT_TRUE(commands[0].hasRoundClip);
  EXPECT_EQ(commands[0].roundClipY, 12);
  EXPECT_EQ(commands[0].roundClipHeight, 160);
  EXPECT_EQ(commands[0].roundClipRadius, 18);
  EXPECT_EQ(commands[0].x2, 20);
  EXPECT_FALSE(commands[1].hasClip);
}

// The rotation by 45 degrees about (60, 60).
void turnAbout60(void *painter) {
  // The angle is a quarter of pi, so sine and cosine are both about 0.7071.
  const double c = std::cos(0.785398163397448), s = std::sin(0.785398163397448);
  // Maps (x, y) to (c x - s y + 60, s x + c y + 60). The origin lands on (60, 60), which is why
  // the tests draw their shapes around (0, 0).
  zolv_gui_windows_Painter__setNativeTransform(painter, c, s, -s, c, 60, 60);
}

// A box cannot describe a shape turned by 45 degrees, so fills and strokes alike become filled
// paths. The kind that was asked for is kept in pathShape.
TEST(PainterRecordingTest, TurnedShapesAreRecordedAsTheirMappedOutlines) {
  void *painter = newPainter();
  turnAbout60(painter);
  zolv_gui_windows_Painter__recordFillRoundRectNative(painter, -30, -30, 60, 60, 0, text("#ff0000"));
  zolv_gui_windows_Painter__recordStrokeRoundRectNative(painter, -30, -30, 60, 60, 10, text("#ff0000"), 4.0);
  zolv_gui_windows_Painter__recordFillOvalNative(painter, -40, -10, 80, 20, text("#ff0000"));
  zolv_gui_windows_Painter__recordStrokeOvalNative(painter, -20, -20, 40, 40, text("#ff0000"), 50.0);
  const auto &commands = commandsOf(painter);
  ASSERT_EQ(commands.size(), 4u);
  for (const PainterCommand &command : commands) EXPECT_EQ(command.kind, PainterCommandKind::FillPath);
  // The square's corners, a diamond: (60, 60 - 30 sqrt 2) and round.
  ASSERT_EQ(commands[0].pathRings, std::vector<std::uint32_t>{4});
  // Half the diagonal of the square, about 42.43; its corners therefore lie near 17.57 and 102.43
  // on each axis.
  const double reach = 30 * std::sqrt(2.0);
  const double diamond[8] = {60, 60 - reach, 60 + reach, 60, 60, 60 + reach, 60 - reach, 60};
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(commands[0].path[i], diamond[i], 1e-6) << i;
  EXPECT_EQ(commands[0].pathShape, PainterCommandKind::FillRoundRect);
  // An outline is two rings: the shape and the shape moved in by the width.
  ASSERT_EQ(commands[1].pathRings.size(), 2u);
  EXPECT_EQ(commands[1].pathShape, PainterCommandKind::StrokeRoundRect);
  // Every point of the oval lies on the turned ellipse: x'^2 / 40^2 + y'^2 / 10^2 = 1.
  ASSERT_EQ(commands[2].pathRings.size(), 1u);
  // The curve is made of straight pieces, and at least 16 points are wanted so that it does not
  // look angular.
  EXPECT_GE(commands[2].pathRings[0], 16u);
  // The path is one flat list of x and y in turn, hence the steps of two.
  for (std::size_t i = 0; i < commands[2].path.size(); i += 2) {
    const double dx = commands[2].path[i] - 60, dy = commands[2].path[i + 1] - 60;
    // Turns the offset from the centre back by 45 degrees, giving the distances along the oval's
    // long and short axis.
    const double along = (dx + dy) / std::sqrt(2.0), across = (dy - dx) / std::sqrt(2.0);
    EXPECT_NEAR(along * along / 1600 + across * across / 100, 1.0, 1e-9);
  }
  // A line wider than the oval's radius leaves no hole.
  EXPECT_EQ(commands[3].pathRings.size(), 1u);
}

TEST(PainterRecordingTest, TurnedTextKeepsTheTurnOfItsGlyphs) {
  void *painter = newPainter();
  // A quarter turn combined with a scale of 2. The point (10, 5) lands at (-2 * 5 + 50, 2 * 10) =
  // (40, 20).
  zolv_gui_windows_Painter__setNativeTransform(painter, 0, 2, -2, 0, 50, 0);
  zolv_gui_windows_Painter__recordFillTextNative(painter, text("Hi"), 10, 5, text("12px Sans"), nullptr);
  zolv_gui_windows_Painter__setNativeTransform(painter, 2, 0, 0, 3, 0, 0);
  zolv_gui_windows_Painter__recordFillTextNative(painter, text("Hi"), 10, 5, text("12px Sans"), nullptr);
  const auto &commands = commandsOf(painter);
  EXPECT_EQ(commands[0].x, 40);
  EXPECT_EQ(commands[0].y, 20);
  // The scale of 2 goes into the font size and is divided out of the glyph matrix, which then
  // holds the bare turn (0, 1, -1, 0). Left in both, it would double the size twice.
  EXPECT_EQ(commands[0].font, "24px Sans");
  EXPECT_TRUE(commands[0].turnsGlyphs);
  EXPECT_EQ(std::vector<double>({commands[0].glyphA, commands[0].glyphB, commands[0].glyphC, commands[0].glyphD}),
            std::vector<double>({0, 1, -1, 0}));
  EXPECT_FALSE(commands[1].turnsGlyphs); // a scale alone sizes the font
}

TEST(PainterCanvasTest, ClipsAreGivenInTheTransformsSpace) {
  void *painter = newPainter();
  zolv_gui_windows_Painter__setNativeTransform(painter, 1, 0, 0, 1, 100, 100);
  zolv_gui_windows_Painter__intersectNativeClipRect(painter, 0, 0, 40, 40);
  EXPECT_EQ(std::vector<std::int32_t>({clipOf(painter).x, clipOf(painter).y, clipOf(painter).width,
                                       clipOf(painter).height}),
            std::vector<std::int32_t>({100, 100, 40, 40}));
  // A moved rectangle is still a rectangle, so the box says it all and no polygon is stored.
  EXPECT_TRUE(clipOf(painter).polygons.empty());
  void *flipped = newPainter();
  zolv_gui_windows_Painter__setNativeTransform(flipped, 1, 0, 0, -1, 0, 100);
  // The rectangles of a clip path go through the same mirrored transform: y 10 to 40 becomes 60 to
  // 90.
  zolv_gui_windows_Painter__intersectNativeClipPath(flipped, stringList({"rect(10, 10, 20, 30)"}));
  EXPECT_EQ(std::vector<std::int32_t>({clipOf(flipped).x, clipOf(flipped).y, clipOf(flipped).width,
                                       clipOf(flipped).height}),
            std::vector<std::int32_t>({10, 60, 20, 30}));
  // Turned: the pixels around the diamond, and the diamond itself.
  void *turned = newPainter();
  turnAbout60(turned);
  zolv_gui_windows_Painter__intersectNativeClipRect(turned, -30, -30, 60, 60);
  const PainterClip &clip = clipOf(turned);
  // The corners reach from about 17.57 to 102.43. Rounded outwards, that is 17 to 103, a box of 86
  // pixels on each side that cuts off no part of the diamond.
  EXPECT_EQ(std::vector<std::int32_t>({clip.x, clip.y, clip.width, clip.height}),
            std::vector<std::int32_t>({17, 17, 86, 86}));
  ASSERT_EQ(clip.polygons.size(), 1u);
  // Four corners stored as x and y.
  EXPECT_EQ(clip.polygons[0].size(), 8u);
  EXPECT_FALSE(clip.hasRoundClip);
  zolv_gui_windows_Painter__recordFillRoundRectNative(turned, 0, 0, 1, 1, 0, text("#000000"));
  // The box alone would let the corners around the diamond through, so the command has to carry
  // the polygon too.
  EXPECT_EQ(commandsOf(turned).at(0).clipPolygons, clip.polygons);
  zolv_gui_windows_Painter__resetNativeClip(turned);
  EXPECT_EQ(clipOf(turned), PainterClip{});
}

TEST(PainterRecordingTest, ImageNativesRecordWithTheirOwnRules) {
  void *painter = newPainter();
  // An SVG image with a width of 0 is left out, and so is the one with an empty name on the next
  // line.
  zolv_gui_images_SvgImage__renderNative("icon.svg", painter, 0, 0, 0, 16, "#fff", false, "", 0, 0, 0, 0);
  zolv_gui_images_SvgImage__renderNative("", painter, 0, 0, 16, 16, "#fff", false, "", 0, 0, 0, 0);
  // A raster image may have no size: it is recorded, and the replay draws it at the size of its
  // file. This makes two commands out of four calls.
  zolv_gui_images_RasterImage__renderNative("photo.bmp", painter, 1, 2, 0, 0, 0, 0, 0, 0);
  zolv_gui_images_SvgImage__renderNative("icon.svg", painter, 3, 4, 16, 16, "#fff", true, "#000", 1, 2, 3, 4);
  const auto &commands = commandsOf(painter);
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].kind, PainterCommandKind::RasterImage);
  EXPECT_EQ(commands[0].text, "photo.bmp");
  // An image file brings its own colours, so there is no style to resolve.
  EXPECT_FALSE(commands[0].paintResolved);
  EXPECT_EQ(commands[1].kind, PainterCommandKind::SvgImage);
  EXPECT_TRUE(commands[1].hovered);
  EXPECT_EQ(commands[1].paintText, "#fff");
  EXPECT_EQ(commands[1].hoverColorText, "#000");
  EXPECT_EQ(commands[1].sourceHeight, 4);
}

// The recordings pile up on one painter, and the answer turns true with the first command that
// qualifies: square corners, an opaque colour and a box that contains the one asked for.
TEST(PainterRecordingTest, OnlyAnOpaqueSquareFillCoversARectangle) {
  void *painter = newPainter();
  zolv_gui_windows_Painter__recordFillRoundRectNative(painter, 0, 0, 100, 100, 2, newColor(0, 0, 0, 1.0));
  EXPECT_FALSE(painterCoversRectOpaquely(painter, 10, 10, 10, 10));
  zolv_gui_windows_Painter__recordFillRoundRectNative(painter, 0, 0, 100, 100, 0, newColor(0, 0, 0, 0.99));
  EXPECT_FALSE(painterCoversRectOpaquely(painter, 10, 10, 10, 10));
  // The limit for opaque lies between 0.99, refused above, and 0.999, which passes.
  zolv_gui_windows_Painter__recordFillRoundRectNative(painter, 0, 0, 100, 100, 0, newColor(0, 0, 0, 0.999));
  EXPECT_TRUE(painterCoversRectOpaquely(painter, 10, 10, 10, 10));
  EXPECT_TRUE(painterCoversRectOpaquely(painter, 0, 0, 100, 100));
  // One pixel wider than the fill is already too much; an empty rectangle and a painter without
  // any state are answered with false as well.
  EXPECT_FALSE(painterCoversRectOpaquely(painter, 0, 0, 101, 100));
  EXPECT_FALSE(painterCoversRectOpaquely(painter, 10, 10, 0, 10));
  EXPECT_FALSE(painterCoversRectOpaquely(newPainter(), 0, 0, 1, 1));
}

TEST(CommandTextTest, CallsSplitTheirIntegersAndTrimTheRest) {
  std::vector<std::int32_t> integers;
  std::string rest;
  ASSERT_TRUE(parseCommandCall("fillRect( 1 , 2 ,3,4 ) fill=#ff0000 ", "fillRect", integers, rest));
  EXPECT_EQ(integers, (std::vector<std::int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(rest, "fill=#ff0000");
  // The empty argument between the commas is dropped instead of read as 0, so four numbers remain.
  ASSERT_TRUE(parseCommandCall("fillRect(1,,2,3,4) fill=#ff0000", "fillRect", integers, rest));
  EXPECT_EQ(integers, (std::vector<std::int32_t>{1, 2, 3, 4}));
  // A word without digits reads as 0, numbers beyond 32 bits stop at the limits of the type, and
  // letters behind a number are ignored.
  ASSERT_TRUE(parseCommandCall("fillRect(x, 99999999999, -99999999999, 7q)", "fillRect", integers, rest));
  EXPECT_EQ(integers, (std::vector<std::int32_t>{0, 2147483647, -2147483648, 7}));
  // Without the closing bracket, or without the opening one straight after the name, the text is
  // not a call.
  EXPECT_FALSE(parseCommandCall("fillRect(1, 2", "fillRect", integers, rest));
  EXPECT_FALSE(parseCommandCall("fillRect 1, 2)", "fillRect", integers, rest));
  EXPECT_EQ(splitCommandArguments(""), std::vector<std::string>{});
  // Here the empty argument behind the last comma is kept, so dropping it is the work of
  // parseCommandCall, not of the split.
  EXPECT_EQ(splitCommandArguments("1, 2,"), (std::vector<std::string>{"1", "2", ""}));
}

TEST(CommandTextTest, StyleValuesAndLineWidths) {
  // The value ends before the width that follows it; in the next line it runs to the end and keeps
  // the spaces inside its brackets.
  EXPECT_EQ(commandPaintValue("fill=#00ff00 width=3", "fill"), "#00ff00");
  EXPECT_EQ(commandPaintValue("fill= rgb(1, 2, 3) ", "fill"), "rgb(1, 2, 3)");
  EXPECT_EQ(commandPaintValue("stroke=#000000", "fill"), "");
  EXPECT_EQ(commandPaintValue("outfill=#123456", "fill"), "#123456"); // a plain substring match
  // A width that is 0 or not a number falls back to the default passed in, as does a text without
  // "width=".
  EXPECT_EQ(commandLineWidth("stroke=#000000 width=0", 1.0), 1.0);
  EXPECT_EQ(commandLineWidth("stroke=#000000 width=2.9", 1.0), 2.9);
  EXPECT_EQ(commandLineWidth("stroke=#000000 width=nan", 1.0), 1.0);
  EXPECT_EQ(commandLineWidth("w=2", 1.0), 1.0);
  StrokeLineCommand line = parseStrokeLineCommand("strokeLine(0,0,10,10) stroke=#000000 width=0");
  EXPECT_TRUE(line.valid);
  EXPECT_EQ(line.lineWidth, 1.0);
  // A line needs both a stroke style and four coordinates; lacking either makes it invalid instead
  // of filling in a default.
  EXPECT_FALSE(parseStrokeLineCommand("strokeLine(0,0,10,10)").valid);
  EXPECT_FALSE(parseStrokeLineCommand("strokeLine(0,0,10) stroke=#000000").valid);
}

TEST(CommandTextTest, TextCommandsInTheirTwoForms) {
  // The text comes first and may itself contain commas, so the fixed parts have to be counted from
  // the end: style, font, y, x, and what is left is the text "a, b".
  TextCommand call = parseTextCommand("fillText(a, b, 1, 2, font=14px Segoe UI, fill=#000000)", "fillText", "fill");
  ASSERT_TRUE(call.valid);
  EXPECT_EQ(call.text, "a, b");
  EXPECT_EQ(call.x, 1);
  EXPECT_EQ(call.y, 2);
  EXPECT_EQ(call.font, "14px Segoe UI");
  EXPECT_EQ(call.paintText, "#000000");
  // A single space behind the closing bracket makes this form invalid, and so does a call whose
  // text is missing.
  EXPECT_FALSE(parseTextCommand("fillText(a, 1, 2, font=14px, fill=#000000) ", "fillText", "fill").valid);
  EXPECT_FALSE(parseTextCommand("fillText(1, 2, font=14px, fill=#000000)", "fillText", "fill").valid);

  // In the raw form the text stands last and runs to the end, so commas, colons and brackets in it
  // need no care.
  TextCommand raw = parseTextCommand("fillTextRaw(12, 30) font=bold 14px Segoe UI fill=#202020 text=Total: 3 (a, b)",
                                     "fillText", "fill");
  ASSERT_TRUE(raw.valid);
  EXPECT_EQ(raw.x, 12);
  EXPECT_EQ(raw.y, 30);
  EXPECT_EQ(raw.font, "bold 14px Segoe UI");
  EXPECT_EQ(raw.paintText, "#202020");
  EXPECT_EQ(raw.text, "Total: 3 (a, b)");
  // An empty font is allowed as long as "font=" is there; leaving the key out, as two checks
  // below, makes the command invalid.
  TextCommand bare = parseTextCommand("fillTextRaw(5, 9) font= fill=#000000 text=Hi", "fillText", "fill");
  ASSERT_TRUE(bare.valid);
  EXPECT_EQ(bare.font, "");
  EXPECT_EQ(bare.text, "Hi");
  EXPECT_FALSE(parseTextCommand("fillTextRaw(5, 9) fill=#000000 text=Hi", "fillText", "fill").valid);
  // One coordinate is too few; the same form with two is accepted in the next line.
  EXPECT_FALSE(parseTextCommand("strokeTextRaw(5) font= stroke=#000000 text=Hi", "strokeText", "stroke").valid);
  EXPECT_TRUE(parseTextCommand("strokeTextRaw(5, 6) font=x stroke=#000000 text=Hi", "strokeText", "stroke").valid);
}

// A 20 x 20 surface painted with the window's theme.
class ReplayTest : public ::testing::Test {
protected:
  void SetUp() override {
    surface = Surface::create(20, 20);
    dc = std::make_unique<Dc>(surface.get());
    // The four theme colours differ in each byte, so a pixel shows both which one was used and in
    // which order its bytes were read. They keep red in the lowest byte: 0x010203 shows up as
    // 0x030201 in rgb().
    state.backgroundColor = 0x010203;
    state.surfaceColor = 0x040506;
    state.textColor = 0x070809;
    state.borderColor = 0x0A0B0C;
    // Starts white, so a white pixel in a test means that nothing was drawn there.
    dc->fillRect({0, 0, 20, 20}, 0xFFFFFF);
  }

  // Blue, green, red of a pixel as 0xRRGGBB.
  std::uint32_t rgb(int x, int y) const {
    const std::uint8_t *p = surface->pixelAt(x, y);
    return static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[0];
  }

  // Sets only the text list and makes no native state, so a replay of this painter has to go by
  // the texts.
  void *painterWithCommands(std::initializer_list<const char *> commands) {
    void *painter = newPainter();
    Zolv_setField_ptr(painter, "_commands", stringList(commands));
    return painter;
  }

  std::unique_ptr<Surface> surface;
  // Declared after the surface it draws on, and therefore destroyed before it.
  std::unique_ptr<Dc> dc;
  GuiWindowState state;
};

TEST_F(ReplayTest, CommandTextsDrawWhatTheySayAndSkipWhatIsMalformed) {
  // The first command covers x 1 to 3 and y 2 to 5, so (3, 5) is red while (4, 5) and (1, 6) stay
  // white. The malformed commands after it must not stop the later ones.
  void *painter = painterWithCommands({"fillRect( 1 , 2 ,3,4 ) fill=#ff0000", "", "nonsense(1, 2)",
                                       "fillRect(1,2,3) fill=#00ff00", "fillRect(10,10,2,2)",
                                       "fillRect(0,,10,2,2) fill=#0000ff width=3", "fillRect(15,15,2,2) fill=bogus",
                                       "fillOval(0,15,4,4) fill=bogus"});
  replayPainterCommands(state, dc.get(), painter);
  EXPECT_EQ(rgb(1, 2), 0xFF0000u);
  EXPECT_EQ(rgb(3, 5), 0xFF0000u);
  EXPECT_EQ(rgb(4, 5), 0xFFFFFFu);
  EXPECT_EQ(rgb(1, 6), 0xFFFFFFu);
  EXPECT_EQ(rgb(10, 10), 0xFFFFFFu); // no style
  EXPECT_EQ(rgb(0, 10), 0x0000FFu);  // the empty argument is dropped
  EXPECT_EQ(rgb(16, 16), 0x030201u); // a style that is no colour: the background
  EXPECT_EQ(rgb(2, 17), 0x060504u);  // and for an oval the surface colour
}

TEST_F(ReplayTest, ClipsAndShapesGivenUnderATransformLandWhereItPutsThem) {
  void *painter = newPainter();
  // The square (2, 2) to (12, 12) held to the clip (3, 3, 3, 3), both given
  // translated by (2, 2).
  zolv_gui_windows_Painter__setNativeTransform(painter, 1, 0, 0, 1, 2, 2);
  // Moved by (2, 2), the clip covers the pixels 3 to 5 on both axes.
  zolv_gui_windows_Painter__intersectNativeClipRect(painter, 1, 1, 3, 3);
  zolv_gui_windows_Painter__recordFillRoundRectNative(painter, 0, 0, 10, 10, 0, text("#ff0000"));
  // Clips add up by intersection, so without this reset the diamond below would be held to the
  // small red square.
  zolv_gui_windows_Painter__resetNativeClip(painter);
  // A diamond about (10, 10) (a square turned by 45 degrees) under a turned
  // clip that keeps the half where x + y < 20.
  const double c = std::cos(0.785398163397448), s = std::sin(0.785398163397448);
  zolv_gui_windows_Painter__setNativeTransform(painter, c, s, -s, c, 10, 10);
  // Keeps the points whose x is below 0 before the turn. That x is c * dx + s * dy from the centre
  // (10, 10), which is negative where dx + dy is.
  zolv_gui_windows_Painter__intersectNativeClipRect(painter, -20, -20, 20, 40);
  // Half the diagonal is about 7.07, so the diamond spans roughly 2.9 to 17.1 on both axes.
  zolv_gui_windows_Painter__recordFillRoundRectNative(painter, -5, -5, 10, 10, 0, text("#0000ff"));
  replayPainterCommands(state, dc.get(), painter);
  EXPECT_EQ(rgb(3, 3), 0xFF0000u);
  EXPECT_EQ(rgb(5, 5), 0xFF0000u);
  EXPECT_EQ(rgb(2, 2), 0xFFFFFFu);
  EXPECT_EQ(rgb(6, 3), 0xFFFFFFu);
  EXPECT_EQ(rgb(3, 6), 0xFFFFFFu);
  EXPECT_EQ(rgb(5, 10), 0x0000FFu);  // near the diamond's left corner
  EXPECT_EQ(rgb(10, 5), 0x0000FFu);  // and its top one
  EXPECT_EQ(rgb(4, 15), 0xFFFFFFu);  // outside the diamond, in its box
  EXPECT_EQ(rgb(14, 10), 0xFFFFFFu); // the other half is clipped away
  EXPECT_EQ(rgb(10, 14), 0xFFFFFFu);
  EXPECT_EQ(rgb(12, 12), 0xFFFFFFu);
}

TEST_F(ReplayTest, RecordedCommandsWinOverCommandTexts) {
  void *painter = painterWithCommands({"fillRect(0,0,20,20) fill=#ff0000"});
  // Covers one corner only, so the white pixel at (10, 10) proves that the red text command was
  // not drawn underneath.
  zolv_gui_windows_Painter__recordFillRoundRectNative(painter, 0, 0, 5, 5, 0, text("#00ff00"));
  replayPainterCommands(state, dc.get(), painter);
  EXPECT_EQ(rgb(2, 2), 0x00FF00u);
  EXPECT_EQ(rgb(10, 10), 0xFFFFFFu);
  // A state without commands draws the texts.
  void *cleared = painterWithCommands({"fillRect(0,0,20,20) fill=#ff0000"});
  // Clearing a painter that has no state yet creates an empty one. The choice between the two
  // sources therefore depends on recorded commands, not on a state being there.
  zolv_gui_windows_Painter__clearNativeCommands(cleared);
  ASSERT_NE(findPainterState(cleared, false), nullptr);
  replayPainterCommands(state, dc.get(), cleared);
  EXPECT_EQ(rgb(10, 10), 0xFF0000u);
}

TEST_F(ReplayTest, EachClipStartsFromTheCallersAndAnEmptyOneDrawsNothing) {
  void *painter = newPainter();
  zolv_gui_windows_Painter__intersectNativeClipRect(painter, 0, 0, 10, 10);
  zolv_gui_windows_Painter__recordFillRoundRectNative(painter, 0, 0, 20, 20, 0, text("#ff0000"));
  zolv_gui_windows_Painter__resetNativeClip(painter);
  // Does not touch the first clip. If the replay kept narrowing one clip instead of starting again
  // from the caller's, nothing green could appear.
  zolv_gui_windows_Painter__intersectNativeClipRect(painter, 10, 10, 10, 10);
  zolv_gui_windows_Painter__recordFillRoundRectNative(painter, 0, 0, 20, 20, 0, text("#00ff00"));
  zolv_gui_windows_Painter__intersectNativeClipRect(painter, 0, 0, 0, 0);
  zolv_gui_windows_Painter__recordFillRoundRectNative(painter, 0, 0, 20, 20, 0, text("#0000ff"));
  // Set after the recording and on the target, so it limits the replay from outside: the green
  // part covers x 10 to 14 instead of 10 to 19.
  dc->intersectClipRect(0, 0, 15, 20); // the caller's clip
  replayPainterCommands(state, dc.get(), painter);
  EXPECT_EQ(rgb(5, 5), 0xFF0000u);
  EXPECT_EQ(rgb(12, 12), 0x00FF00u);
  EXPECT_EQ(rgb(17, 12), 0xFFFFFFu); // outside the caller's clip
  EXPECT_EQ(rgb(5, 15), 0xFFFFFFu);
  // The pass leaves the caller's clip as it found it.
  EXPECT_EQ(dc->clipBox().box, (PixelRect{0, 0, 15, 20}));
}

TEST_F(ReplayTest, APainterThatRecordsTextIsTakenOutOfTheRegistryByItsReplay) {
  void *painter = painterWithCommands({"fillRect(0,0,20,20) fill=#0000ff"});
  // With this field set, a replay uses up the native state: the first pass draws the recorded
  // green, and the second finds no state and falls back to the blue text.
  Zolv_setField_i1(painter, "_recordTextCommands", 1);
  zolv_gui_windows_Painter__recordFillRoundRectNative(painter, 0, 0, 20, 20, 0, text("#00ff00"));
  replayPainterCommands(state, dc.get(), painter);
  EXPECT_EQ(rgb(1, 1), 0x00FF00u);
  EXPECT_EQ(findPainterState(painter, false), nullptr);
  replayPainterCommands(state, dc.get(), painter);
  EXPECT_EQ(rgb(1, 1), 0x0000FFu);
}

TEST_F(ReplayTest, StrokeLinesNeedWholeSegments) {
  // A segment takes four numbers. Six make one and a half, and the whole command is dropped, not
  // just the unfinished part.
  void *painter = painterWithCommands({"strokeLines(0,0,5,5,5,5) stroke=#000000"});
  replayPainterCommands(state, dc.get(), painter);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 20; ++x) ASSERT_EQ(rgb(x, y), 0xFFFFFFu) << x << "," << y;
  }
  // Two separate segments at y 2 and y 12. A line joining them from (19, 2) to (0, 12) would pass
  // close to (10, 7), which must stay white.
  void *two = painterWithCommands({"strokeLines(0,2,19,2,0,12,19,12) stroke=#000000 width=2"});
  replayPainterCommands(state, dc.get(), two);
  EXPECT_NE(rgb(10, 2), 0xFFFFFFu);
  EXPECT_NE(rgb(10, 12), 0xFFFFFFu);
  EXPECT_EQ(rgb(10, 7), 0xFFFFFFu);
}

// Image commands: files written into a folder of the test's own.
class ImageReplayTest : public ReplayTest {
protected:
  void SetUp() override {
    // The surface and theme of the base fixture have to be set up by hand, since this override
    // replaces its SetUp.
    ReplayTest::SetUp();
    static int counter = 0;
    folder = std::filesystem::temp_directory_path() /
             ("zolv-image-replay-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(folder);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  std::string file(const std::string &name, const std::string &bytes) {
    const std::string path = (folder / name).string();
    // The temporary stream is closed at the end of the statement, so the file is complete before a
    // replay opens it.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // Uses one size for width and height. The defaults mean not hovered and a part of size 0, for
  // which the document's own view box is used.
  void svg(void *painter, const std::string &path, std::int64_t x, std::int64_t y, std::int64_t size,
           const char *color, bool hovered = false, const char *hover = "", std::int64_t viewX = 0,
           std::int64_t viewY = 0, std::int64_t viewSize = 0) {
    zolv_gui_images_SvgImage__renderNative(text(path.c_str()), painter, x, y, size, size, text(color), hovered,
                                           text(hover), viewX, viewY, viewSize, viewSize);
  }

  std::filesystem::path folder;
};

// A 24-bit bottom-up BMP of 2 x 2 pixels: red, green over blue, white.
std::string twoByTwoBmp() {
  std::string bytes = "BM";
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
  };
  auto u16 = [&](std::uint16_t v) {
    bytes.push_back(static_cast<char>(v & 0xFF));
    bytes.push_back(static_cast<char>(v >> 8));
  };
  // A row of two pixels is 6 bytes, padded to 8, so two rows take the 16 bytes counted here behind
  // the 54 of the headers.
  u32(54 + 16), u32(0), u32(54), u32(40), u32(2), u32(2), u16(1), u16(24), u32(0), u32(16), u32(2835), u32(2835),
      u32(0), u32(0);
  // The length is given because the data contains zero bytes. A pixel is stored as blue, green,
  // red, so FF 00 00 is blue.
  bytes += std::string("\xFF\x00\x00\xFF\xFF\xFF\x00\x00", 8); // bottom row: blue, white
  bytes += std::string("\x00\x00\xFF\x00\xFF\x00\x00\x00", 8); // top row: red, green
  return bytes;
}

TEST_F(ImageReplayTest, AnSvgImageTakesItsOwnViewBoxOrTheCommandsPart) {
  const std::string icon =
      file("square.svg", "<svg viewBox='0 0 20 20'><rect x='5' y='5' width='10' height='10' fill='currentColor' "
                         "stroke='none'/></svg>");
  void *own = newPainter();
  // The view box is 20 units wide and so is the target, so one unit is one pixel and the square
  // covers 5 to 14.
  svg(own, icon, 0, 0, 20, "#ff0000");
  replayPainterCommands(state, dc.get(), own);
  EXPECT_EQ(rgb(4, 4), 0xFFFFFFu);
  EXPECT_EQ(rgb(5, 5), 0xFF0000u);
  EXPECT_EQ(rgb(14, 14), 0xFF0000u);
  EXPECT_EQ(rgb(15, 15), 0xFFFFFFu);
  // The part (5, 5, 10, 10) of user space fills the whole box.
  void *part = newPainter();
  // Takes just the coloured square, 10 units wide, and stretches it by 2 over the 20 pixels of the
  // box.
  svg(part, icon, 0, 0, 20, "#00ff00", false, "", 5, 5, 10);
  replayPainterCommands(state, dc.get(), part);
  EXPECT_EQ(rgb(0, 0), 0x00FF00u);
  EXPECT_EQ(rgb(19, 19), 0x00FF00u);
}

TEST_F(ImageReplayTest, TheCurrentColourIsTheCommandsThenTheDocumentsThenTheTextColour) {
  const std::string plain = file("plain.svg", "<svg viewBox='0 0 2 2' color='#0000ff'><rect width='2' "
                                              "height='2' fill='currentColor' stroke='none'/></svg>");
  const std::string named = file("named.svg", "<svg viewBox='0 0 2 2' color='blue'><rect width='2' "
                                              "height='2' fill='currentColor' stroke='none'/></svg>");
  // Black instead of white here, because the last image is expected to come out white and could
  // not be told from an untouched surface.
  dc->fillRect({0, 0, 20, 20}, 0x000000);
  void *painter = newPainter();
  // Five images of 4 pixels side by side, one per step of the choice: the command's colour, its
  // hover colour, then the document's "#0000ff" for a command colour that cannot be read. The
  // document's "blue" by name is not taken, which leaves the text colour.
  svg(painter, plain, 0, 0, 4, "#ff0000");
  svg(painter, plain, 4, 0, 4, "#ff0000", true, "#00ff00");
  svg(painter, plain, 8, 0, 4, "bogus");
  svg(painter, named, 12, 0, 4, "bogus");
  svg(painter, named, 16, 0, 4, "bogus", true, "bogus");
  replayPainterCommands(state, dc.get(), painter);
  EXPECT_EQ(rgb(1, 1), 0xFF0000u);
  EXPECT_EQ(rgb(5, 1), 0x00FF00u);
  EXPECT_EQ(rgb(9, 1), 0x0000FFu);
  EXPECT_EQ(rgb(13, 1), 0x090807u); // the window's text colour
  EXPECT_EQ(rgb(17, 1), 0xFFFFFFu); // the document's default hover colour
}

TEST_F(ImageReplayTest, ImagesThatCannotBeReadDrawNothingAndTheReplayGoesOn) {
  const std::string bmp = file("tiles.bmp", twoByTwoBmp());
  // Begins with the PNG signature, so it is told to be a PNG and fails only when its contents are
  // decoded.
  const std::string broken = file("broken.png", "\x89PNG\r\n\x1a\nnot really");
  const std::string random = file("random.bmp", "BMno image at all");
  // A well-formed document whose circle has no radius, so there is nothing to draw.
  const std::string empty = file("empty.svg", "<svg><circle r='0'/></svg>");
  void *painter = newPainter();
  zolv_gui_images_RasterImage__renderNative(text((folder / "missing.png").c_str()), painter, 0, 0, 20, 20, 0, 0, 0,
                                            0);
  zolv_gui_images_RasterImage__renderNative(text(broken.c_str()), painter, 0, 0, 20, 20, 0, 0, 0, 0);
  zolv_gui_images_RasterImage__renderNative(text(random.c_str()), painter, 0, 0, 20, 20, 0, 0, 0, 0);
  svg(painter, (folder / "missing.svg").string(), 0, 0, 20, "#ff0000");
  svg(painter, empty, 0, 0, 20, "#ff0000");
  // A bitmap handed to the SVG command: it must fail like the broken files, not be drawn as a
  // raster image.
  svg(painter, bmp, 0, 0, 20, "#ff0000");
  // The image at its own size, then its right column scaled into 4 x 4.
  zolv_gui_images_RasterImage__renderNative(text(bmp.c_str()), painter, 2, 3, 0, 0, 0, 0, 0, 0);
  // The source part is one pixel wide and two high, green above white. Scaled to 4 by 4 at (10,
  // 10), rows 10 and 11 are green and 12 and 13 white.
  zolv_gui_images_RasterImage__renderNative(text(bmp.c_str()), painter, 10, 10, 4, 4, 1, 0, 1, 2);
  replayPainterCommands(state, dc.get(), painter);
  // The failed images must not leave an error behind, or the program would see one for a replay
  // that carried on normally.
  EXPECT_FALSE(Zolv_hasPendingError());
  EXPECT_EQ(rgb(0, 0), 0xFFFFFFu);
  EXPECT_EQ(rgb(2, 3), 0xFF0000u);
  EXPECT_EQ(rgb(3, 3), 0x00FF00u);
  EXPECT_EQ(rgb(2, 4), 0x0000FFu);
  EXPECT_EQ(rgb(3, 4), 0xFFFFFFu);
  EXPECT_EQ(rgb(4, 4), 0xFFFFFFu);
  EXPECT_EQ(rgb(10, 10), 0x00FF00u);
  EXPECT_EQ(rgb(13, 11), 0x00FF00u);
  EXPECT_EQ(rgb(13, 12), 0xFFFFFFu);
  EXPECT_EQ(rgb(14, 14), 0xFFFFFFu);
}

TEST(PainterExportTest, SizesOutsideOneTo16384AreRefusedBeforeAnythingElse) {
  void *painter = newPainter();
  // Each side is tried below 1 and above 16384 while the other one is valid, so both limits are
  // checked for width and height.
  for (auto [w, h] : std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 10}, {10, -1}, {16385, 1}, {1, 16385}}) {
    zolv_gui_windows_Painter__exportImageNative(painter, "out.bmp", w, h);
    ASSERT_EQ(Zolv_hasPendingError(), 1);
    EXPECT_STREQ(Zolv_lastErrorTypeName(), "zolv.io.IOException");
    EXPECT_STREQ(Zolv_lastErrorMessage(), "Invalid Painter export dimensions");
    // A leftover error would let the next pass of the loop succeed even if its size raised
    // nothing.
    Zolv_clearLastErrorState();
  }
  // The size is fine here; a null painter is refused with the same message.
  zolv_gui_windows_Painter__exportImageNative(nullptr, "out.bmp", 10, 10);
  EXPECT_STREQ(Zolv_lastErrorMessage(), "Invalid Painter export dimensions");
  Zolv_clearLastErrorState();
}

TEST(PainterExportTest, AnExportWritesTheReplayOverTheBackgroundFullyOpaque) {
  namespace fs = std::filesystem;
  fs::path folder = fs::temp_directory_path() / ("zolv-painter-export-" + std::to_string(getpid()));
  fs::create_directories(folder);
  GuiWindowState state;
  state.backgroundColor = 0x332211;
  // A value unlike the export's width of 3, to show afterwards that the window's own state was not
  // changed to the size of the image.
  state.clientWidth = 640;
  void *painter = newPainter();
  // Covers the single pixel (1, 0), so the other five show the background.
  zolv_gui_windows_Painter__recordFillRoundRectNative(painter, 1, 0, 1, 1, 0, text("#102030"));
  // The ending in capitals also checks that letter case does not matter for choosing the format.
  std::string path = (folder / "tiny.BMP").string();
  exportPainterImage(painter, state, path.c_str(), 3, 2);
  ASSERT_EQ(Zolv_hasPendingError(), 0) << Zolv_lastErrorMessage();
  EXPECT_EQ(state.clientWidth, 640);
  std::ifstream file(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // 54 bytes of headers and four bytes for each of the 3 by 2 pixels, 78 in all; rows of four-byte
  // pixels need no padding.
  ASSERT_EQ(bytes.size(), 54u + 3 * 2 * 4);
  // Counts rows from the start of the pixel data. The coloured pixel is found in row 0, so the
  // file stores its top row first, unlike the bitmap built for the replay tests.
  auto pixel = [&](int x, int y) { return bytes.substr(54 + (y * 3 + x) * 4, 4); };
  EXPECT_EQ(pixel(0, 0), std::string("\x33\x22\x11\xff", 4));
  // #102030 in the file's order: blue 30, green 20, red 10, then full alpha.
  EXPECT_EQ(pixel(1, 0), std::string("\x30\x20\x10\xff", 4));
  EXPECT_EQ(pixel(2, 1), std::string("\x33\x22\x11\xff", 4));
  exportPainterImage(painter, state, (folder / "tiny.jpg").string().c_str(), 3, 2);
  EXPECT_STREQ(Zolv_lastErrorMessage(), "Painter.exportImage supports BMP, PNG and PDF files");
  Zolv_clearLastErrorState();
  // The target folder does not exist. The export must report this and not create the folder, which
  // the last check confirms.
  exportPainterImage(painter, state, (folder / "missing" / "x.bmp").string().c_str(), 3, 2);
  EXPECT_STREQ(Zolv_lastErrorMessage(), "Cannot write exported image");
  Zolv_clearLastErrorState();
  EXPECT_FALSE(fs::exists(folder / "missing"));
  fs::remove_all(folder);
}

} // namespace
} // namespace zolv::runtime::gui::windows
