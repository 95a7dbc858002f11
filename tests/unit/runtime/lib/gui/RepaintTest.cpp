// Repaint scheduling and the paint pass's pieces that need no display: the
// input-priority rule, the area a widget's repaint copies, the back buffer
// of a window without a native window, the render painter reset for every
// paint, the reused argument list of the render calls, and the repaint
// message on a record whose native window is only a number (waiting sizes
// folded, waiting input served first right after a paint).
#include <gtest/gtest.h>

#include <chrono>

#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/lib/LibraryServices.h"
#include "runtime/lib/gui/GuiBackBuffer.h"
#include "runtime/lib/gui/GuiMessageQueue.h"
#include "runtime/lib/gui/GuiPainting.h"
#include "runtime/lib/gui/GuiWindowState.h"

namespace zolv::runtime::gui::windows {
namespace {

TEST(Repaint, WaitingInputGoesFirstOnlyRightAfterAPaint) {
  struct Case {
    bool inputPending;
    bool hasPainted;
    std::uint64_t elapsedMs;
    bool deferred;
  };
  const Case cases[] = {
      {true, true, 3, true},   {true, true, 7, true},  {true, true, 8, false}, {true, true, 9, false},
      {false, true, 3, false}, {true, false, 0, false}, {true, true, 0, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.inputPending << " " << c.hasPainted << " " << c.elapsedMs);
    EXPECT_EQ(shouldDeferRepaint(c.inputPending, c.hasPainted, c.elapsedMs), c.deferred);
  }
}

TEST(Repaint, AWidgetsAreaGrowsByThreePixelsWithinTheContent) {
  struct Case {
    std::int64_t x, y, width, height;
    gui::PixelRect area;
  };
  const Case cases[] = {
      {-2, -2, 10, 10, {0, 0, 11, 11}},
      {100, 50, 80, 24, {97, 47, 183, 77}},
      {790, 590, 20, 20, {787, 587, 800, 600}},
      {900, 10, 20, 20, {897, 7, 897, 33}},  // right of the content: empty
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
    const gui::PixelRect area = partialRepaintArea(c.x, c.y, c.width, c.height, 800, 600);
    EXPECT_EQ(area, c.area);
  }
  EXPECT_TRUE(partialRepaintArea(900, 10, 20, 20, 800, 600).empty());
}

TEST(Repaint, BackBufferWithoutANativeWindowGrowsOnly) {
  GuiWindowState state;
  ASSERT_EQ(state.hwnd, 0u);
  ASSERT_TRUE(ensureBackBuffer(state));
  EXPECT_EQ(state.backBufferWidth, 832);
  EXPECT_EQ(state.backBufferHeight, 640);
  std::uint8_t *pixels = state.backBufferPixels;
  ASSERT_NE(pixels, nullptr);
  ASSERT_TRUE(ensureBackBuffer(state));
  EXPECT_EQ(state.backBufferPixels, pixels);
  state.clientWidth = 900;
  ASSERT_TRUE(ensureBackBuffer(state));
  EXPECT_EQ(state.backBufferWidth, 1280);
  EXPECT_EQ(state.backBufferHeight, 640);
  // Nothing to show without a native window.
  state.hasPresentedFrame = true;
  state.presentedWidth = 900;
  state.presentedHeight = 600;
  EXPECT_FALSE(presentBackBuffer(state));
  state.clientWidth = 0;
  EXPECT_FALSE(ensureBackBuffer(state));
  releaseBackBuffer(state);
  EXPECT_EQ(state.backBufferPixels, nullptr);
  EXPECT_FALSE(state.hasPresentedFrame);
}

TEST(Repaint, TheRenderPainterStartsEveryPaintFromItsDefaults) {
  void *window = Zolv_allocObject("zolv.gui.windows.Window");
  void *painter = prepareRenderPainter(window, 320, 200);
  ASSERT_NE(painter, nullptr);
  EXPECT_EQ(Zolv_getField_ptr(window, "_renderPainter"), painter);
  EXPECT_EQ(Zolv_getField_i64(painter, "_width"), 320);
  void *fill = Zolv_getField_ptr(painter, "_defaultFillStyle");
  ASSERT_NE(fill, nullptr);
  EXPECT_EQ(Zolv_getField_ptr(painter, "_fillStyle"), fill);
  void *commands = Zolv_getField_ptr(painter, "_commands");
  ASSERT_NE(commands, nullptr);

  // A script's changes do not reach the next paint.
  Zolv_setField_i64(fill, "_red", 255);
  Zolv_setField_double(fill, "_alpha", 0.5);
  Zolv_setField_ptr(painter, "_fillStyle", nullptr);
  Zolv_setField_double(painter, "_lineWidth", 7.0);
  Zolv_setField_double(painter, "_transformE", 40.0);
  zolv_collections_ArrayList_add(commands, nullptr);
  EXPECT_EQ(prepareRenderPainter(window, 640, 480), painter);
  EXPECT_EQ(Zolv_getField_ptr(painter, "_defaultFillStyle"), fill);
  EXPECT_EQ(Zolv_getField_ptr(painter, "_fillStyle"), fill);
  EXPECT_EQ(Zolv_getField_i64(fill, "_red"), 0);
  EXPECT_EQ(Zolv_getField_double(fill, "_alpha"), 1.0);
  EXPECT_EQ(Zolv_getField_double(Zolv_getField_ptr(painter, "_shadowColor"), "_alpha"), 0.0);
  EXPECT_EQ(Zolv_getField_double(painter, "_lineWidth"), 1.0);
  EXPECT_EQ(Zolv_getField_double(painter, "_transformE"), 0.0);
  EXPECT_EQ(Zolv_getField_i64(painter, "_height"), 480);
  EXPECT_EQ(Zolv_getField_ptr(painter, "_commands"), commands);
  EXPECT_EQ(zolv_collections_ArrayList_size(commands), 0);

  // One argument list for every render call.
  GuiWindowState state;
  void *arguments = renderArgumentsFor(state, painter);
  EXPECT_EQ(renderArgumentsFor(state, painter), arguments);
  void *other = prepareRenderPainter(nullptr, 10, 10);
  EXPECT_EQ(renderArgumentsFor(state, other), arguments);
  EXPECT_EQ(zolv_collections_ArrayList_size(arguments), 1);
  EXPECT_EQ(zolv_collections_ArrayList_operator_index(arguments, 0), other);
}

TEST(Repaint, AWindowWithoutANativeWindowIsNeverPaintedAlone) {
  GuiWindowState state;
  void *window = Zolv_allocObject("zolv.gui.windows.Window");
  void *widget = Zolv_allocObject("zolv.gui.windows.Widget");
  Zolv_setField_i64(widget, "_width", 10);
  Zolv_setField_i64(widget, "_height", 10);
  EXPECT_FALSE(paintWidgetPartially(window, state, widget));
  paintNow(window, state);  // nothing without a native window
  EXPECT_EQ(state.fullPaintCount, 0);
}

} // namespace
} // namespace zolv::runtime::gui::windows

namespace zolv::runtime::gui::windows {
namespace {

std::uint64_t nowMs() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

GuiMessage sizeMessage(NativeWindowId window, std::int32_t width, std::int32_t height) {
  return GuiMessage::make<GuiMessageKind::Size>(window, {SizeChange::ContentOnly, width, height});
}

// A record whose native window is only a number: its messages go to this
// thread's queue, nothing reaches a display.
struct FakeWindow {
  NativeWindowId id = 0x5A0001;
  GuiWindowState state;
  void *window = Zolv_allocObject("zolv.gui.windows.Window");
  FakeWindow() {
    state.hwnd = id;
    state.boundsDirty = false;
    bindWindowToCurrentThread(id);
  }
  ~FakeWindow() {
    currentThreadQueue()->discardFor(id);
    unbindWindow(id);
  }
  std::size_t waiting(GuiMessageKind kind) { return currentThreadQueue()->takeAllOf(id, kind).size(); }
};

TEST(RepaintMessage, WaitingSizesFoldIntoTheOnePainted) {
  FakeWindow fake;
  auto &queue = *currentThreadQueue();
  queue.post(sizeMessage(fake.id, 500, 400));
  queue.post(sizeMessage(fake.id, 100, 50));
  queue.post(sizeMessage(fake.id, 640, 480));
  handleRepaintMessage(fake.window, fake.state);
  EXPECT_EQ(fake.state.clientWidth, 640);
  EXPECT_EQ(fake.state.clientHeight, 480);
  EXPECT_TRUE(fake.state.boundsDirty);
  EXPECT_EQ(fake.waiting(GuiMessageKind::Size), 0u);
  // No pixels without a display: the paint stays due.
  EXPECT_TRUE(fake.state.repaintAll);
}

TEST(RepaintMessage, InputGoesFirstOnlyWhileThePaintIsFresh) {
  FakeWindow fake;
  auto &queue = *currentThreadQueue();
  queue.post(GuiMessage::make<GuiMessageKind::KeyDown>(fake.id));
  void *widget = Zolv_allocObject("zolv.gui.windows.Widget");

  fake.state.lastPaintTick = nowMs() - 3;
  requestWidgetRepaint(fake.state, widget);
  ASSERT_TRUE(fake.state.repaintMessagePosted);
  EXPECT_EQ(fake.waiting(GuiMessageKind::Repaint), 1u);
  handleRepaintMessage(fake.window, fake.state);
  // Put behind the key: posted again, the widget still pending.
  EXPECT_TRUE(fake.state.repaintMessagePosted);
  EXPECT_EQ(fake.state.pendingRepaintWidget, widget);
  EXPECT_EQ(fake.waiting(GuiMessageKind::Repaint), 1u);

  fake.state.repaintMessagePosted = false;
  fake.state.lastPaintTick = nowMs() - 9;
  handleRepaintMessage(fake.window, fake.state);
  // Painted (here: tried, and with no back buffer the widget falls back to
  // a whole paint that stays due): nothing posted, the widget taken.
  EXPECT_FALSE(fake.state.repaintMessagePosted);
  EXPECT_EQ(fake.state.pendingRepaintWidget, nullptr);
  EXPECT_EQ(fake.waiting(GuiMessageKind::Repaint), 0u);
  EXPECT_EQ(fake.waiting(GuiMessageKind::KeyDown), 1u);
}

} // namespace
} // namespace zolv::runtime::gui::windows
