// The frame and theme rules, the window procedure's hit-testing and size
// handling, and the window's size, centring and zoom arithmetic.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/lib/gui/GuiFrame.h"
#include "runtime/lib/gui/GuiWindowProcedure.h"
#include "runtime/lib/gui/GuiWindows.h"

namespace zolv::runtime::gui::windows {
namespace {

// A bare object of the window type. Allocating it makes no window record, which the tests of the
// natives at the end rely on.
void *newFrameWindow() { return Zolv_allocObject("zolv.gui.windows.Window"); }

TEST(GuiFrame, ModeNamesAndMetricLimits) {
  // Values outside 0 to 2 count as the native frame, so 7 and -1 both give "NATIVE_FRAME".
  const struct {
    std::int64_t value;
    const char *name;
  } modes[] = {{0, "NATIVE_FRAME"}, {1, "ZOLV_FRAME"}, {2, "NO_FRAME"}, {7, "NATIVE_FRAME"}, {-1, "NATIVE_FRAME"}};
  for (const auto &row : modes) EXPECT_STREQ(frameModeToName(frameModeFromValue(row.value)), row.name) << row.value;
  EXPECT_TRUE(isZolvFrame(1));
  EXPECT_TRUE(isNativeFrame(0));
  EXPECT_FALSE(isNativeFrame(2));

  // The second argument is the fallback for a height of zero or less: -3 with 33 gives 33. A
  // positive height ignores the fallback and is kept within 24 to 160, so 10 gives 24 and not 40.
  EXPECT_EQ(clampFrameTitleHeight(10, 40), 24);
  EXPECT_EQ(clampFrameTitleHeight(500, 40), 160);
  EXPECT_EQ(clampFrameTitleHeight(0, 40), 40);
  EXPECT_EQ(clampFrameTitleHeight(-3, 33), 33);
  EXPECT_EQ(clampFrameTitleHeight(24, 40), 24);
  // The button width follows the same rule with the limits 28 and 180.
  EXPECT_EQ(clampFrameButtonWidth(20, 46), 28);
  EXPECT_EQ(clampFrameButtonWidth(200, 46), 180);
  EXPECT_EQ(clampFrameButtonWidth(-1, 46), 46);

  void *window = newFrameWindow();
  GuiWindowState state;
  // The metrics come from the object's fields and pass through the same limits: 500 is cut to 160,
  // and 0 selects the default width of 46.
  Zolv_setField_i64(window, "_zolvFrameTitleHeightValue", 500);
  Zolv_setField_i64(window, "_zolvFrameButtonWidthValue", 0);
  readFrameMetrics(window, state);
  EXPECT_EQ(state.frameTitleHeight, 160);
  EXPECT_EQ(state.frameButtonWidth, 46);
  readFrameMetrics(nullptr, state);  // nothing without a window
  EXPECT_EQ(state.frameTitleHeight, 160);
}

TEST(GuiFrame, FrameButtonsAreLimitedAndWrittenOnChange) {
  void *window = newFrameWindow();
  GuiWindowState state;
  // Hovered comes first, then pressed, and both are kept within 0 (none) to 3: -1 becomes 0 and 9
  // becomes 3. The result tells whether anything changed.
  EXPECT_TRUE(setFrameButtons(window, state, -1, 9));
  EXPECT_EQ(state.hoveredFrameButton, 0);
  EXPECT_EQ(state.pressedFrameButton, 3);
  EXPECT_EQ(Zolv_getField_i64(window, "_zolvFrameHoveredButton"), 0);
  EXPECT_EQ(Zolv_getField_i64(window, "_zolvFramePressedButton"), 3);
  // 42 is planted behind the state's back to reveal a write. The next call limits -7 to 0 and
  // finds 0 and 3 already stored, so the field must still hold 42 afterwards.
  Zolv_setField_i64(window, "_zolvFramePressedButton", 42);
  EXPECT_FALSE(setFrameButtons(window, state, -7, 3));  // the same values: nothing written
  EXPECT_EQ(Zolv_getField_i64(window, "_zolvFramePressedButton"), 42);
  EXPECT_TRUE(setFrameButtons(window, state, 2, 0));
  EXPECT_EQ(Zolv_getField_i64(window, "_zolvFrameHoveredButton"), 2);
  // Without a window the answer is false, even though 1 and 1 differ from the stored 2 and 0.
  EXPECT_FALSE(setFrameButtons(nullptr, state, 1, 1));
}

TEST(GuiFrame, AppearanceFromTheWindowThenTheSystem) {
  // The first text is the stated preference and the second the theme's name. A preference of
  // "dark" or "light" decides, whatever its case or surrounding blanks, so "light" wins over
  // "Adwaita:dark". Null or an unknown word falls back to the theme, which needs the ":dark"
  // variant; a theme merely named "dark" does not count.
  EXPECT_TRUE(systemPrefersDark("dark", nullptr));
  EXPECT_TRUE(systemPrefersDark(" Dark\t", "Adwaita"));
  EXPECT_FALSE(systemPrefersDark("light", "Adwaita:dark"));
  EXPECT_TRUE(systemPrefersDark(nullptr, "Adwaita:dark"));
  EXPECT_TRUE(systemPrefersDark("whatever", "Adwaita:DARK"));
  EXPECT_FALSE(systemPrefersDark(nullptr, "Adwaita"));
  EXPECT_FALSE(systemPrefersDark(nullptr, "dark"));
  EXPECT_FALSE(systemPrefersDark(nullptr, nullptr));

  ::setenv("ZOLV_APPEARANCE", "dark", 1);
  void *window = newFrameWindow();
  GuiWindowState state;
  const struct {
    const char *mode;
    bool dark;
  } rows[] = {{"  DARK \n", true}, {"Light", false}, {"", true}, {"system", true}};
  // The environment says dark here, so "Light" shows that the window's own mode wins, while the
  // empty mode and "system" take the environment's answer.
  for (const auto &row : rows) {
    Zolv_setField_ptr(window, "_appearanceMode", newRuntimeString(std::string_view(row.mode)));
    EXPECT_EQ(isDarkAppearance(window), row.dark) << row.mode;
    applyThemeColors(window, state);
    EXPECT_EQ(state.backgroundColor, row.dark ? 0x242424u : 0xEBEBEBu) << row.mode;
    EXPECT_EQ(state.textColor, row.dark ? 0xEEE4DCu : 0x1A1A1Au) << row.mode;
    EXPECT_EQ(state.surfaceColor, row.dark ? 0x383634u : 0xFAF9F9u) << row.mode;
    EXPECT_EQ(state.borderColor, row.dark ? 0x5E5B56u : 0xA29D97u) << row.mode;
  }
  ::setenv("ZOLV_APPEARANCE", "light", 1);
  // With no window to ask, the system's preference alone decides, and that has just been switched
  // to light.
  EXPECT_FALSE(isDarkAppearance(nullptr));
  ::unsetenv("ZOLV_APPEARANCE");
  // The conversion swaps the lowest and third bytes, which hold red and blue, and keeps green in
  // the middle: 0x332211 becomes 0x112233.
  EXPECT_EQ(colorRefToRgb(0x00332211), 0x00112233u);
}

TEST(GuiProcedure, FrameButtonsAndHitTesting) {
  GuiWindowState state;
  state.frameModeName = "ZOLV_FRAME";
  state.frameTitleHeight = 32;
  state.frameButtonWidth = 46;
  EXPECT_TRUE(isCustomFrame(state));
  // 300 px wide: close 254..299, maximise 208..253, minimise 162..207.
  const struct {
    std::int32_t x;
    FrameButton button;
  } row300[] = {{299, 3}, {254, 3}, {253, 2}, {208, 2}, {207, 1}, {162, 1}, {161, 0}, {10, 0}, {300, 0}, {-1, 0}};
  // The buttons are laid out from the right edge, 46 px each: close starts at 300 - 46 = 254,
  // maximise at 208 and minimise at 162. The right edge is exclusive, so x = 300 hits nothing.
  for (const auto &row : row300) EXPECT_EQ(frameButtonAt(state, row.x, 10, 300), row.button) << row.x;
  // The title bar covers y from 0 to 31 at a height of 32, so row 32 is already outside it.
  EXPECT_EQ(frameButtonAt(state, 280, 32, 300), 0);  // below the title bar
  EXPECT_EQ(frameButtonAt(state, 280, -1, 300), 0);
  // 100 px wide: close from 54, maximise from 8, minimise from 0.
  state.frameTitleHeight = 40;
  // Three buttons need 138 px, more than the 100 there are. Minimise would start at -38 and is cut
  // at 0, which leaves it x from 0 to 7.
  EXPECT_EQ(frameButtonAt(state, 54, 5, 100), 3);
  EXPECT_EQ(frameButtonAt(state, 53, 5, 100), 2);
  EXPECT_EQ(frameButtonAt(state, 8, 5, 100), 2);
  EXPECT_EQ(frameButtonAt(state, 7, 5, 100), 1);
  EXPECT_EQ(frameButtonAt(state, 0, 5, 100), 1);
  EXPECT_EQ(frameButtonAt(state, 5, 5, 0), 0);

  // Hit-testing: the border zones first, then the custom title bar.
  state.frameTitleHeight = 32;
  const struct {
    std::int32_t x, y, width, height, hit;
  } hitRows[] = {
      {3, 25, 100, 50, hits::Left},          // b = 50 / 3 = 16, capped to 8
      {3, 45, 100, 50, hits::BottomLeft},
      {96, 2, 100, 50, hits::TopRight},
      {50, 49, 100, 50, hits::Bottom},
      {0, 0, 2, 2, hits::TopLeft},           // b = 1: every point a corner
      {1, 0, 2, 2, hits::TopRight},
      {0, 1, 2, 2, hits::BottomLeft},
      {1, 1, 2, 2, hits::BottomRight},
      {280, 16, 300, 200, hits::Client},     // a frame button
      {100, 16, 300, 200, hits::Caption},
      {100, 100, 300, 200, hits::Nowhere},
      {400, 16, 300, 200, hits::Nowhere},
  };
  // The border is a third of the shorter side, kept within 1 to 8 px. In the 100 by 50 window it
  // is 8, so y = 45 lies past 50 - 8 = 42 and, with x = 3, makes a corner. At 2 by 2 the third
  // rounds down to 0 and is raised to 1. A frame button answers Client, not Caption, so pressing
  // it does not count as dragging the title bar.
  for (const auto &row : hitRows)
    EXPECT_EQ(hitTestFrame(state, row.x, row.y, row.width, row.height), row.hit) << row.x << "," << row.y;
  state.frameModeName = "NO_FRAME";
  // Without the custom frame there is no title bar, so the point that was Caption above is now
  // Nowhere.
  EXPECT_EQ(hitTestFrame(state, 100, 16, 300, 200), hits::Nowhere);
  EXPECT_EQ(hitTestFrame(state, 3, 100, 300, 200), hits::Left);  // the zones hold for every frame
  // The numbers are the directions of _NET_WM_MOVERESIZE: clockwise from the top left corner at 0
  // to the left edge at 7, then 8 for a move.
  EXPECT_EQ(moveResizeDirection(hits::Caption), 8);
  EXPECT_EQ(moveResizeDirection(hits::TopLeft), 0);
  EXPECT_EQ(moveResizeDirection(hits::Left), 7);
  EXPECT_EQ(moveResizeDirection(hits::BottomRight), 4);
}

TEST(GuiProcedure, SizeMessages) {
  void *window = newFrameWindow();
  GuiWindowState state;
  // The reported size is raised to the least content size, 240 by 160, before it is compared and
  // stored.
  EXPECT_TRUE(applySizeMessage(window, state, SizeChange::ContentOnly, 100, 100));
  EXPECT_EQ(state.clientWidth, 240);
  EXPECT_EQ(state.clientHeight, 160);
  EXPECT_TRUE(state.boundsDirty);
  EXPECT_TRUE(state.repaintAll);
  // Both flags are cleared so that the repeated message can show it sets nothing. 100 by 100 is
  // raised to 240 by 160 again, which equals the stored size.
  state.boundsDirty = false;
  state.repaintAll = false;
  EXPECT_FALSE(applySizeMessage(window, state, SizeChange::ContentOnly, 100, 100));  // nothing new
  EXPECT_FALSE(state.repaintAll);
  // Minimised: neither the size nor the maximised state changes.
  EXPECT_FALSE(applySizeMessage(window, state, SizeChange::Minimized, 900, 700));
  EXPECT_EQ(state.clientWidth, 240);
  EXPECT_FALSE(state.maximized);
  // The maximised state is kept twice, in the record and in the object's field, and the two must
  // change together.
  EXPECT_TRUE(applySizeMessage(window, state, SizeChange::Maximized, 1920, 1080));
  EXPECT_TRUE(state.maximized);
  EXPECT_EQ(Zolv_getField_i1(window, "_zolvFrameMaximized"), 1);
  // A size of -1 means that none was given. The result reports a change of size only, so it is
  // false here although the window leaves the maximised state.
  EXPECT_FALSE(applySizeMessage(window, state, SizeChange::Restored, -1, -1));  // the state alone
  EXPECT_FALSE(state.maximized);
  EXPECT_EQ(Zolv_getField_i1(window, "_zolvFrameMaximized"), 0);
}

TEST(GuiWindows, ContentSizeCentringAndZoom) {
  // Each side of zero or less takes its default, 800 or 600, while a positive side is only raised
  // to the least size. A width of 0 therefore gives 800, not 240.
  EXPECT_EQ(contentSizeFor(0, -5), std::make_pair(800, 600));
  EXPECT_EQ(contentSizeFor(100, 100), std::make_pair(240, 160));
  EXPECT_EQ(contentSizeFor(1024, 768), std::make_pair(1024, 768));

  using platform::display::ScreenRect;
  // Half the spare room is added to the area's origin: (1920 - 800) / 2 = 560 and (1040 - 600) / 2
  // = 220.
  EXPECT_EQ(centeredPosition(ScreenRect{0, 0, 1920, 1040}, 800, 600), std::make_pair(560, 220));
  EXPECT_EQ(centeredPosition(ScreenRect{0, 0, 1920, 1080}, 640, 480), std::make_pair(640, 300));
  // The second screen starts at 1920, 30, so the position is 1920 + 240 = 2160 and 30 + 197 = 227.
  EXPECT_EQ(centeredPosition(ScreenRect{1920, 30, 1280, 994}, 800, 600), std::make_pair(2160, 227));
  // A window larger than the area would get a negative offset; it is placed at the area's origin
  // instead, which keeps its top left corner on the screen.
  EXPECT_EQ(centeredPosition(ScreenRect{10, 20, 300, 200}, 800, 600), std::make_pair(10, 20));  // too big
  EXPECT_EQ(centeredPosition(ScreenRect{0, 0, 801, 601}, 800, 600), std::make_pair(0, 0));       // dx 0

  EXPECT_EQ(zoomedContentSize(800, 600, 1.5, false), std::make_pair(1200, 900));
  // 800 by 600 scaled by 0.25 is 200 by 150, which is raised to the least size.
  EXPECT_EQ(zoomedContentSize(800, 600, 0.25, false), std::make_pair(240, 160));
  // With the last argument true the factor is ignored and the base size comes back. Factors of
  // zero or less count as 1.
  EXPECT_EQ(zoomedContentSize(800, 600, 3.0, true), std::make_pair(800, 600));
  EXPECT_EQ(zoomedContentSize(800, 600, 0.0, false), std::make_pair(800, 600));
  EXPECT_EQ(zoomedContentSize(800, 600, -2.0, false), std::make_pair(800, 600));
  EXPECT_EQ(zoomedContentSize(333, 333, 1.5, false), std::make_pair(500, 500));  // 499.5: half away from zero
  EXPECT_EQ(zoomedContentSize(800, 600, 1e12, false), std::make_pair(240, 160));  // out of range: the least
}

TEST(GuiWindows, NativesDoNothingForANullWindowOrOneWithoutARecord) {
  zolv_gui_windows_Window_show(nullptr);
  EXPECT_EQ(zolv_gui_windows_Window_run(nullptr), 0);
  zolv_gui_windows_Window_close(nullptr);
  zolv_gui_windows_Window_repaint(nullptr);
  zolv_gui_windows_Window_applyNativeFrame(nullptr);
  void *window = newFrameWindow();
  // Closing and repainting must not create a record as a side effect; the lookup below, which
  // passes false, has to find none.
  zolv_gui_windows_Window_close(window);  // no record: nothing, no "emitClosed"
  zolv_gui_windows_Window_repaint(window);
  EXPECT_EQ(findWindowState(window, false), nullptr);
}

TEST(GuiWindows, WithoutADisplayShowAndRunRaiseAndLeaveNoNativeWindow) {
  ::unsetenv("DISPLAY");
  void *window = newFrameWindow();
  // Unusable sizes are set on purpose: the record must end up with the defaults, 800 by 600, even
  // though no native window is made.
  Zolv_setField_i64(window, "_width", 0);
  Zolv_setField_i64(window, "_height", -5);
  // The failed run returns 1, unlike the 0 for a null window, and also leaves an error pending.
  EXPECT_EQ(zolv_gui_windows_Window_run(window), 1);
  ASSERT_EQ(Zolv_hasPendingError(), 1);
  EXPECT_STREQ(Zolv_lastErrorTypeName(), "Exception");
  EXPECT_STREQ(Zolv_lastErrorMessage(), "Unable to create the native X11 window");
  // The error is cleared so that the same message after the later show can only come from that
  // call.
  Zolv_clearLastErrorState();
  EXPECT_EQ(Zolv_getField_i1(window, "_isVisible"), 0);
  auto state = findWindowState(window, false);
  ASSERT_NE(state, nullptr);  // the record stays, without a native window
  EXPECT_EQ(state->hwnd, 0u);
  EXPECT_FALSE(state->shown);
  EXPECT_FALSE(state->windowRooted);
  EXPECT_EQ(state->clientWidth, 800);
  EXPECT_EQ(state->clientHeight, 600);
  zolv_gui_windows_Window_show(window);
  EXPECT_STREQ(Zolv_lastErrorMessage(), "Unable to create the native X11 window");
  Zolv_clearLastErrorState();
  // Zoom without a native window reports the size at once ("setBounds",
  // which this bare object lacks: the reflective call's error is cleared).
  zolv_gui_windows_Window_syncContentZoomSize(window, 1.5, false);
  Zolv_clearLastErrorState();
  // The base size stays at 800 while the zoomed width becomes 1200. Later zooms start from the
  // base and do not add up: 0.25 gives 200, raised to 240, where a quarter of 1200 would have
  // given 300.
  EXPECT_EQ(state->baseClientWidth, 800);
  EXPECT_EQ(state->clientWidth, 1200);
  EXPECT_EQ(state->clientHeight, 900);
  zolv_gui_windows_Window_syncContentZoomSize(window, 0.25, false);
  Zolv_clearLastErrorState();
  EXPECT_EQ(state->clientWidth, 240);
  zolv_gui_windows_Window_syncContentZoomSize(window, 3.0, true);
  Zolv_clearLastErrorState();
  EXPECT_EQ(state->clientWidth, 800);
  EXPECT_EQ(state->clientHeight, 600);
  // Closing marks the record as closed and takes it out of the lookup. The record is still read
  // through the earlier result, which therefore has to outlive the removal.
  zolv_gui_windows_Window_close(window);
  Zolv_clearLastErrorState();
  EXPECT_TRUE(state->closed);
  EXPECT_EQ(findWindowState(window, false), nullptr);
}

} // namespace
} // namespace zolv::runtime::gui::windows
