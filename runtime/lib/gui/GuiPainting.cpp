/*
 * Decides for a paint, repaint or timer message whether to copy the finished back buffer, repaint
 * one widget or render the whole window, and carries that out. handleRepaintMessage applies
 * waiting sizes first, then tries paintWidgetPartially and falls back to paintWindow when that
 * answers false. Both routes reset and record into the same Painter, so a recording must be
 * replayed before the next one starts. They share GuiWindowState: repaintAll and
 * pendingRepaintWidget hold the requested work, boundsDirty a layout still to be done, and
 * painting keeps whole-window paints from nesting.
 */
#include "runtime/lib/gui/GuiPainting.h"

#include "platform/display/WindowSurfaces.h"
#include "runtime/core/invocation/ReflectiveInvocation.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/values/InstanceTests.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/lib/collections/CollectionNatives.h"
#include "runtime/lib/gui/GuiBackBuffer.h"
#include "runtime/lib/gui/GuiEventPump.h"
#include "runtime/lib/gui/GuiFrame.h"
#include "runtime/lib/gui/GuiMessageQueue.h"
#include "runtime/lib/gui/GuiTimers.h"
#include "runtime/lib/gui/GuiWidgetTree.h"
#include "runtime/lib/gui/paint/ActiveBackBuffer.h"
#include "runtime/lib/gui/paint/ShapeDrawing.h"
#include "runtime/lib/gui/painter/PainterReplay.h"
#include "runtime/lib/gui/painter/PainterState.h"
#include "runtime/lib/gui/text/TextEditing.h"
#include "runtime/lib/gui/GuiFields.h"

#include <algorithm>
#include <chrono>

namespace zolv::runtime::gui::windows {

namespace display = platform::display;

namespace {

constexpr const char *painterClass = "zolv.gui.windows.Painter";
constexpr const char *colorClass = "zolv.gui.windows.Color";
constexpr const char *defaultFontText =
    "13px Segoe UI Variable Text, Segoe UI, SF Pro Text, Helvetica Neue, DejaVu Sans, Arial, sans-serif";

std::uint64_t monotonicMilliseconds() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// Black with the given alpha: 1.0 makes the opaque stroke and fill defaults, 0.0 the transparent
// shadow default.
void *newColor(double alpha) {
  void *color = Zolv_allocObject(colorClass);
  nf::writeInt<F::GuiRed>(color, 0);
  nf::writeInt<F::GuiGreen>(color, 0);
  nf::writeInt<F::GuiBlue>(color, 0);
  nf::writeDouble<F::GuiAlpha>(color, alpha);
  return color;
}

// Rewrites the object in place, because the painter's current styles point at these same default
// objects: a render that changed a channel of its current style has changed the default too.
void resetColor(void *color, double alpha) {
  if (color == nullptr) return;
  nf::writeInt<F::GuiRed>(color, 0);
  nf::writeInt<F::GuiGreen>(color, 0);
  nf::writeInt<F::GuiBlue>(color, 0);
  nf::writeDouble<F::GuiAlpha>(color, alpha);
}

// Makes the strings and colors that later resets reuse, so that a repaint need not allocate them
// again. The drawing state itself, such as line width and transform, is not set here;
// prepareRenderPainter must fill it in before the painter is used.
void *newPainter() {
  void *painter = Zolv_allocObject(painterClass);
  nf::writeReference<F::GuiDefaultStrokeStyle>(painter, newColor(1.0));
  nf::writeReference<F::GuiDefaultFillStyle>(painter, newColor(1.0));
  nf::writeReference<F::GuiDefaultShadowColor>(painter, newColor(0.0));
  nf::writeText<F::GuiDefaultLineCap>(painter, newRuntimeString(std::string_view("butt")));
  nf::writeText<F::GuiDefaultLineJoin>(painter, newRuntimeString(std::string_view("miter")));
  nf::writeText<F::GuiDefaultFont>(painter, newRuntimeString(std::string_view(defaultFontText)));
  nf::writeText<F::GuiDefaultTextAlign>(painter, newRuntimeString(std::string_view("start")));
  nf::writeText<F::GuiDefaultTextBaseline>(painter, newRuntimeString(std::string_view("alphabetic")));
  nf::writeText<F::GuiDefaultCompositeOperation>(painter, newRuntimeString(std::string_view("source-over")));
  nf::writeText<F::GuiDefaultFillRule>(painter, newRuntimeString(std::string_view("nonzero")));
  nf::writeText<F::GuiDefaultEmptyText>(painter, newRuntimeString(std::string_view("")));
  return painter;
}

// Sets a current text value (To) back to the default kept in the same painter (From), without
// making a new runtime string for each paint.
template <NativeField To, NativeField From> void copyTextField(void *painter) {
  nf::writeText<To>(painter, nf::readTextPointer<From>(painter));
}

// The lists that must be empty when a recording starts. One left out of this array would not be
// created for a fresh painter, and on a reused one would carry the last paint's entries into the
// next.
constexpr NativeField painterLists[] = {F::GuiLineDash, F::GuiCommands, F::GuiPathCommands, F::GuiClipCommands,
                                        F::GuiStateStack};

// Clears `painting` however the paint ends.
class PaintingScope {
public:
  // The former value is not saved, so scopes must not nest: the inner one would clear the flag
  // while the outer paint still runs. paintWindow returns before this point when the flag is set.
  explicit PaintingScope(GuiWindowState &state) : state_(state) { state.painting = true; }
  ~PaintingScope() { state_.painting = false; }
  PaintingScope(const PaintingScope &) = delete;
  PaintingScope &operator=(const PaintingScope &) = delete;

private:
  GuiWindowState &state_;
};

// The Window's paint counters follow the record's.
void notePaintPass(void *window, GuiWindowState &state, bool partial) {
  // The record counts even without a Window object; with one, its field is overwritten by the
  // record's new total.
  if (partial) {
    ++state.partialPaintCount;
    if (window != nullptr) nf::writeInt<F::GuiPartialPaintCount>(window, state.partialPaintCount);
  } else {
    ++state.fullPaintCount;
    if (window != nullptr) nf::writeInt<F::GuiFullPaintCount>(window, state.fullPaintCount);
  }
}

// Keeps a focused widget that can take focus and is enabled; otherwise takes the one
// findFocusedWidget finds under the central widget, and failing that the first editable text box.
// When none of these exists, the focus stays as it was.
void chooseInitialFocus(void *window, GuiWindowState &state) {
  if (state.initialFocusDone) return;
  // Set before the search, so the choice is made once even if it finds nothing: a text box added
  // later does not take the focus through this function.
  state.initialFocusDone = true;
  void *focused = state.focusedWidget;
  if (focused != nullptr && nf::readBoolean<F::GuiCanFocus>(focused) && isEnabledInTree(focused)) return;
  void *root = nf::readReference<F::GuiCentralWidget>(window);
  if (void *marked = findFocusedWidget(root)) {
    setFocusedWidget(state, marked);
    return;
  }
  if (void *box = findFirstEditableTextBox(root)) {
    setFocusedWidget(state, box);
    // Positions count code points, so the count itself is the place behind the last one: 5 for a
    // text of five code points.
    setCaretPosition(box, textCodePointCount(box));
  }
}

// A true answer sends the widget's repaint to the whole window. A partial paint is clipped to the
// widget's rectangle plus 3 px, so a class that draws further out belongs in this list, or that
// part would be cut off.
bool cannotBePaintedAlone(void *widget) {
  static constexpr const char *wholeWindowClasses[] = {
      "zolv.gui.windows.Window",      "zolv.gui.windows.Container", "zolv.gui.windows.MenuBar",
      "zolv.gui.windows.ContextMenu", "zolv.gui.windows.ComboBox",  "zolv.gui.windows.DatePicker"};
  for (const char *name : wholeWindowClasses) {
    if (Zolv_isInstanceOf(widget, name)) return true;
  }
  return false;
}

} // namespace

// With input pending, 5 ms after a paint defers and 8 ms no longer does, so a steady stream of
// input cannot hold painting back for good. Before the first paint nothing is deferred.
bool shouldDeferRepaint(bool inputPending, bool hasPainted, std::uint64_t elapsedMs) {
  return inputPending && hasPainted && elapsedMs < InputPriorityWindowMs;
}

// For x 10, y 20, width 100, height 30 in a client area of 105 x 200, the grown edges are 7, 17,
// 113 and 53, and the right one is cut to 105.
gui::PixelRect partialRepaintArea(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height,
                                  std::int32_t clientWidth, std::int32_t clientHeight) {
  // The inputs are narrowed to 32 bits first and the sums then made in 64 bits, so adding a width
  // and the 3 px cannot overflow.
  const auto as32 = [](std::int64_t value) { return static_cast<std::int32_t>(value); };
  const std::int64_t left = static_cast<std::int64_t>(as32(x)) - 3;
  const std::int64_t top = static_cast<std::int64_t>(as32(y)) - 3;
  const std::int64_t right = static_cast<std::int64_t>(as32(x)) + as32(width) + 3;
  const std::int64_t bottom = static_cast<std::int64_t>(as32(y)) + as32(height) + 3;
  gui::PixelRect area;
  // A widget wholly left of the window, say x -50 with width 20, gets left 0 and a right edge of
  // -27 raised to 0: an area without width, which paintWidgetPartially turns down.
  area.left = static_cast<std::int32_t>(std::max<std::int64_t>(left, 0));
  area.top = static_cast<std::int32_t>(std::max<std::int64_t>(top, 0));
  area.right = static_cast<std::int32_t>(std::clamp<std::int64_t>(right, area.left, clientWidth));
  area.bottom = static_cast<std::int32_t>(std::clamp<std::int64_t>(bottom, area.top, clientHeight));
  if (area.right < area.left) area.right = area.left;
  if (area.bottom < area.top) area.bottom = area.top;
  return area;
}

// The painter is stored in the Window and reused, so calling this discards what the last paint
// recorded. For a null window a new painter is made on each call and stored nowhere.
void *prepareRenderPainter(void *window, std::int32_t width, std::int32_t height) {
  void *painter = window == nullptr ? nullptr : nf::readReference<F::GuiRenderPainter>(window);
  const bool fresh = painter == nullptr;
  if (fresh) {
    painter = newPainter();
    if (window != nullptr) nf::writeReference<F::GuiRenderPainter>(window, painter);
  }
  void *stroke = nf::readReference<F::GuiDefaultStrokeStyle>(painter);
  void *fill = nf::readReference<F::GuiDefaultFillStyle>(painter);
  void *shadow = nf::readReference<F::GuiDefaultShadowColor>(painter);
  resetColor(stroke, 1.0);
  resetColor(fill, 1.0);
  resetColor(shadow, 0.0);
  nf::writeInt<F::GuiWidth>(painter, width);
  nf::writeInt<F::GuiHeight>(painter, height);
  nf::writeInt<F::GuiCommandCount>(painter, 0);
  copyTextField<F::GuiLastCommand, F::GuiDefaultEmptyText>(painter);
  // The current styles point at the default objects again, in case the last render assigned colors
  // of its own.
  nf::writeReference<F::GuiStrokeStyle>(painter, stroke);
  nf::writeReference<F::GuiFillStyle>(painter, fill);
  nf::writeDouble<F::GuiLineWidth>(painter, 1.0);
  copyTextField<F::GuiLineCap, F::GuiDefaultLineCap>(painter);
  copyTextField<F::GuiLineJoin, F::GuiDefaultLineJoin>(painter);
  nf::writeDouble<F::GuiMiterLimit>(painter, 10.0);
  nf::writeDouble<F::GuiLineDashOffset>(painter, 0.0);
  copyTextField<F::GuiFont, F::GuiDefaultFont>(painter);
  copyTextField<F::GuiTextAlign, F::GuiDefaultTextAlign>(painter);
  copyTextField<F::GuiTextBaseline, F::GuiDefaultTextBaseline>(painter);
  nf::writeDouble<F::GuiGlobalAlpha>(painter, 1.0);
  copyTextField<F::GuiGlobalCompositeOperation, F::GuiDefaultCompositeOperation>(painter);
  nf::writeBoolean<F::GuiAntialiasingEnabled>(painter, 1);
  nf::writeBoolean<F::GuiTextAntialiasingEnabled>(painter, 1);
  nf::writeBoolean<F::GuiImageSmoothingEnabled>(painter, 1);
  copyTextField<F::GuiFillRule, F::GuiDefaultFillRule>(painter);
  nf::writeReference<F::GuiShadowColor>(painter, shadow);
  nf::writeDouble<F::GuiShadowBlur>(painter, 0.0);
  nf::writeDouble<F::GuiShadowOffsetX>(painter, 0.0);
  nf::writeDouble<F::GuiShadowOffsetY>(painter, 0.0);
  // The identity transform: coordinates pass through unscaled and unshifted until a render changes
  // it.
  nf::writeDouble<F::GuiTransformA>(painter, 1.0);
  nf::writeDouble<F::GuiTransformB>(painter, 0.0);
  nf::writeDouble<F::GuiTransformC>(painter, 0.0);
  nf::writeDouble<F::GuiTransformD>(painter, 1.0);
  nf::writeDouble<F::GuiTransformE>(painter, 0.0);
  nf::writeDouble<F::GuiTransformF>(painter, 0.0);
  for (NativeField key : painterLists) {
    // A fresh painter gets new lists; a reused one keeps its list objects and loses only their
    // contents. A list field that is null in a reused painter stays null.
    if (fresh) {
      writeReferenceField(painter, key, zolv_collections_ArrayList_literal0());
    } else if (void *list = readReferenceField(painter, key)) {
      zolv_collections_ArrayList_clear(list);
    }
  }
  nf::writeBoolean<F::GuiRecordTextCommands>(painter, 0);
  resetPainterState(painter);
  return painter;
}

// renderArgumentsPainter remembers what slot 0 of the list holds, so a call with the same painter
// changes nothing. The list slot and that pointer must be changed together.
void *renderArgumentsFor(GuiWindowState &state, void *painter) {
  if (state.renderArguments == nullptr) {
    void *list = zolv_collections_ArrayList_literal0();
    zolv_collections_ArrayList_add(list, painter);
    state.renderArguments = list;
    state.renderArgumentsPainter = painter;
  } else if (state.renderArgumentsPainter != painter) {
    zolv_collections_ArrayList_operator_index_eq(state.renderArguments, 0, painter);
    state.renderArgumentsPainter = painter;
  }
  return state.renderArguments;
}

void *renderWidgetTree(void *window, GuiWindowState &state) {
  if (window == nullptr) return nullptr;
  // Layout comes first, since widgets record at the bounds it gives them, and the focus is settled
  // before "render" runs, so that the first frame can already show it.
  if (state.boundsDirty) pushBounds(window, state);
  chooseInitialFocus(window, state);
  void *painter = prepareRenderPainter(window, state.clientWidth, state.clientHeight);
  (void)Zolv_invokeReflectedMethod(window, "render", renderArgumentsFor(state, painter));
  return painter;
}

void renderWindowInto(void *window, GuiWindowState &state, gui::Dc &dc) {
  gui::ActiveBackBufferScope bound(dc);
  // Rendering only records: the background still goes first into the
  // pixels, unless one opaque command paints over all of it.
  void *painter = renderWidgetTree(window, state);
  // Without a painter, as for a null window, the background is all that is drawn.
  if (painter == nullptr || !painterCoversRectOpaquely(painter, 0, 0, state.clientWidth, state.clientHeight))
    gui::fillOpaqueRect(&dc, state.backgroundColor, 0, 0, state.clientWidth, state.clientHeight);
  if (painter != nullptr) replayPainterCommands(state, &dc, painter);
  gui::GdiFlush();
}

void paintWindow(void *window, GuiWindowState &state) {
  if (state.hwnd == 0) return;
  // A request that arrives during a paint, for example from a widget's own render, is not run
  // inside it, because it would reset the painter the outer paint is recording into. It stays in
  // repaintAll, and the check at the end of the outer paint posts a message for it.
  if (state.painting) {
    state.repaintAll = true;
    return;
  }
  // Cleared before the render and not after it, so that requests made while rendering survive. The
  // waiting widget needs no paint of its own, as the whole window includes it.
  state.repaintAll = false;
  state.pendingRepaintWidget = nullptr;
  {
    PaintingScope painting(state);
    // repaintAll stays set for a later message to try again. The return also skips the check at
    // the end, so a failing back buffer does not post one repaint message after another.
    if (!ensureBackBuffer(state)) {
      state.repaintAll = true;
      return;
    }
    renderWindowInto(window, state, *state.backBufferDc);
    state.presentedWidth = state.clientWidth;
    state.presentedHeight = state.clientHeight;
    // From here on the back buffer holds a whole frame, which paintWidgetPartially requires before
    // it draws over a part of it.
    state.hasPresentedFrame = true;
    (void)presentBackBuffer(state);
    state.lastPaintTick = monotonicMilliseconds();
    notePaintPass(window, state, false);
  }
  // Stands outside the scope, when painting is already false. During interactive sizing no message
  // is posted; the resize timer, while active, finds repaintAll at its next tick.
  if (state.repaintAll && !state.inSizeMove) postRepaintMessage(state);
}

void paintNow(void *window, GuiWindowState &state) {
  if (state.hwnd == 0) return;
  paintWindow(window, state);
}

bool paintWidgetPartially(void *window, GuiWindowState &state, void *widget) {
  // True here means that there is nothing to show, so the caller skips the full paint as well.
  if (isHiddenByLightBox(window, state, widget)) return true;
  // With a layout pending, the widget's rectangle may be out of date, so the whole window is laid
  // out and painted instead.
  if (state.hwnd == 0 || state.boundsDirty || widget == nullptr || cannotBePaintedAlone(widget)) return false;
  const std::int64_t width = nf::readInt<F::GuiWidth>(widget);
  const std::int64_t height = nf::readInt<F::GuiHeight>(widget);
  if (width < 1 || height < 1) return false;
  const gui::PixelRect area = partialRepaintArea(nf::readInt<F::GuiX>(widget), nf::readInt<F::GuiY>(widget),
                                                 width, height, state.clientWidth, state.clientHeight);
  // Everything around the widget is kept from the last frame, so the back buffer must exist, be at
  // least as large as the client area and already hold a full frame.
  if (area.empty() || !state.backBufferDc || !state.backBufferBitmap || state.backBufferSurface == nullptr ||
      state.backBufferWidth < state.clientWidth || state.backBufferHeight < state.clientHeight ||
      !state.hasPresentedFrame)
    return false;
  // Sized for the whole client area, not the widget, because the widget's coordinates are those of
  // the window.
  void *painter = prepareRenderPainter(window, state.clientWidth, state.clientHeight);
  if (painter == nullptr) return false;
  (void)Zolv_invokeReflectedMethod(widget, "paintClipped", renderArgumentsFor(state, painter));
  // What lies behind a widget that leaves part of its rectangle unpainted
  // would not be redrawn: such a widget is painted with the whole window.
  if (!painterCoversRectOpaquely(painter, static_cast<std::int32_t>(nf::readInt<F::GuiX>(widget)),
                                 static_cast<std::int32_t>(nf::readInt<F::GuiY>(widget)),
                                 static_cast<std::int32_t>(nf::readInt<F::GuiWidth>(widget)),
                                 static_cast<std::int32_t>(nf::readInt<F::GuiHeight>(widget))))
    return false;
  // The widget's own code has run since the buffer was checked above, so it is ensured once more
  // before drawing.
  if (!ensureBackBuffer(state)) return false;
  gui::Dc &dc = *state.backBufferDc;
  const int saved = dc.save();
  // The clip equals the area copied to the window below, which keeps buffer and window the same:
  // nothing is drawn that the window would not receive.
  dc.intersectClipRect(area.left, area.top, area.right, area.bottom);
  {
    gui::ActiveBackBufferScope bound(dc);
    replayPainterCommands(state, &dc, painter);
    gui::GdiFlush();
  }
  // A saved value of 0 names no state to go back to, so the clip is dropped altogether. Left in
  // place, it would cut later paints through this Dc down to the widget's area.
  if (saved != 0) {
    dc.restore(saved);
  } else {
    dc.resetClip();
  }
  (void)display::putNativeSurface(state.hwnd, state.backBufferSurface, area.left, area.top, area.right - area.left,
                                  area.bottom - area.top);
  state.lastPaintTick = monotonicMilliseconds();
  notePaintPass(window, state, true);
  return true;
}

// An exposure needs no new render while the back buffer can be presented: the old pixels go out at
// once, and a repaint message follows if they are stale. With the resize timer active that message
// is left out, because the timer's tick checks the same two flags.
void handlePaintMessage(void *window, GuiWindowState &state) {
  if (presentBackBuffer(state)) {
    if ((state.boundsDirty || state.repaintAll) && !state.resizeTimerActive) postRepaintMessage(state);
    return;
  }
  paintWindow(window, state);
}

void handleRepaintMessage(void *window, GuiWindowState &state) {
  // Cleared first, so that a request made from here on, including the deferral below, can post a
  // new message.
  state.repaintMessagePosted = false;
  // The sizes waiting for the window fold into the one painted now.
  (void)pumpDisplayEvents();
  const std::shared_ptr<GuiMessageQueue> &queue = currentThreadQueue();
  for (const GuiMessage &waiting : queue->takeAllOf(state.hwnd, GuiMessageKind::Size)) {
    const SizePayload &size = waiting.payload<SizePayload>();
    (void)applySizeMessage(window, state, size.wParam, size.width, size.height);
  }
  // Keys, typed characters and moves.
  const auto isPendingInput = [](GuiMessageKind kind) { return isKeyInput(kind) || kind == GuiMessageKind::MouseMove; };
  const bool inputPending = queue->holdsFor(state.hwnd, isPendingInput) || display::inputPendingFor(state.hwnd);
  const std::uint64_t now = monotonicMilliseconds();
  // A tick later than now counts as 0 ms, since the unsigned subtraction would otherwise wrap to a
  // huge number.
  const std::uint64_t elapsed = state.lastPaintTick != 0 && state.lastPaintTick <= now ? now - state.lastPaintTick : 0;
  if (shouldDeferRepaint(inputPending, state.lastPaintTick != 0, elapsed)) {
    // Deferring takes nothing from the state: repaintAll and the waiting widget are still there
    // when the new message arrives.
    postRepaintMessage(state);
    return;
  }
  void *widget = state.pendingRepaintWidget;
  // Taken out before painting, so a widget that asks for a repaint during its own paint is kept
  // for the next message.
  state.pendingRepaintWidget = nullptr;
  if (!state.repaintAll) {
    // An earlier paint has already served the request this message was posted for.
    if (widget == nullptr) return;
    if (paintWidgetPartially(window, state, widget)) return;
  }
  paintNow(window, state);
}

// Calling this while the timer runs starts its interval over, as startWindowTimer keeps one entry
// per window and id.
void startResizeTimer(GuiWindowState &state) {
  if (state.hwnd == 0) return;
  startWindowTimer(state.hwnd, ResizeTimerId, ResizeTimerIntervalMs);
  state.resizeTimerActive = true;
}

// During interactive sizing the timer keeps running; otherwise this tick ends it. The old flag is
// read first because it is cleared before the paint is decided, and a tick message still queued
// after the timer ended then paints nothing.
void handleResizeTimer(void *window, GuiWindowState &state) {
  const bool wasActive = state.resizeTimerActive;
  if (!state.inSizeMove) {
    killWindowTimer(state.hwnd, ResizeTimerId);
    state.resizeTimerActive = false;
  }
  if (wasActive && !state.painting && (state.boundsDirty || state.repaintAll)) {
    state.repaintAll = true;
    paintNow(window, state);
  }
}

} // namespace zolv::runtime::gui::windows

namespace gw = zolv::runtime::gui::windows;

extern "C" void zolv_gui_windows_Window_repaintWidget(void *window, void *widget) {
  if (window == nullptr) return;
  auto state = gw::findWindowState(window, false);
  if (!state || state->hwnd == 0) return;
  // Dropped here, before any request is recorded. paintWidgetPartially checks again, since the
  // light box may open between the request and its message.
  if (gw::isHiddenByLightBox(window, *state, widget)) return;
  gw::requestWidgetRepaint(*state, widget);
}
