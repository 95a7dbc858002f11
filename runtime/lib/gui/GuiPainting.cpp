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

void *newColor(double alpha) {
  void *color = Zolv_allocObject(colorClass);
  Zolv_setField_i64(color, "_red", 0);
  Zolv_setField_i64(color, "_green", 0);
  Zolv_setField_i64(color, "_blue", 0);
  Zolv_setField_double(color, "_alpha", alpha);
  return color;
}

void resetColor(void *color, double alpha) {
  if (color == nullptr) return;
  Zolv_setField_i64(color, "_red", 0);
  Zolv_setField_i64(color, "_green", 0);
  Zolv_setField_i64(color, "_blue", 0);
  Zolv_setField_double(color, "_alpha", alpha);
}

void *newPainter() {
  void *painter = Zolv_allocObject(painterClass);
  Zolv_setField_ptr(painter, "_defaultStrokeStyle", newColor(1.0));
  Zolv_setField_ptr(painter, "_defaultFillStyle", newColor(1.0));
  Zolv_setField_ptr(painter, "_defaultShadowColor", newColor(0.0));
  Zolv_setField_ptr(painter, "_defaultLineCap", newRuntimeString(std::string_view("butt")));
  Zolv_setField_ptr(painter, "_defaultLineJoin", newRuntimeString(std::string_view("miter")));
  Zolv_setField_ptr(painter, "_defaultFont", newRuntimeString(std::string_view(defaultFontText)));
  Zolv_setField_ptr(painter, "_defaultTextAlign", newRuntimeString(std::string_view("start")));
  Zolv_setField_ptr(painter, "_defaultTextBaseline", newRuntimeString(std::string_view("alphabetic")));
  Zolv_setField_ptr(painter, "_defaultCompositeOperation", newRuntimeString(std::string_view("source-over")));
  Zolv_setField_ptr(painter, "_defaultFillRule", newRuntimeString(std::string_view("nonzero")));
  Zolv_setField_ptr(painter, "_defaultEmptyText", newRuntimeString(std::string_view("")));
  return painter;
}

void copyField(void *painter, const char *to, const char *from) {
  Zolv_setField_ptr(painter, to, Zolv_getField_ptr(painter, from));
}

constexpr const char *painterLists[] = {"_lineDash", "_commands", "_pathCommands", "_clipCommands", "_stateStack"};

// Clears `painting` however the paint ends.
class PaintingScope {
public:
  explicit PaintingScope(GuiWindowState &state) : state_(state) { state.painting = true; }
  ~PaintingScope() { state_.painting = false; }
  PaintingScope(const PaintingScope &) = delete;
  PaintingScope &operator=(const PaintingScope &) = delete;

private:
  GuiWindowState &state_;
};

// The Window's paint counters follow the record's.
void notePaintPass(void *window, GuiWindowState &state, bool partial) {
  if (partial) {
    ++state.partialPaintCount;
    if (window != nullptr) Zolv_setField_i64(window, "_partialPaintCount", state.partialPaintCount);
  } else {
    ++state.fullPaintCount;
    if (window != nullptr) Zolv_setField_i64(window, "_fullPaintCount", state.fullPaintCount);
  }
}

void chooseInitialFocus(void *window, GuiWindowState &state) {
  if (state.initialFocusDone) return;
  state.initialFocusDone = true;
  void *focused = state.focusedWidget;
  if (focused != nullptr && Zolv_getField_i1(focused, "_canFocus") && isEnabledInTree(focused)) return;
  void *root = Zolv_getField_ptr(window, "_centralWidget");
  if (void *marked = findFocusedWidget(root)) {
    setFocusedWidget(state, marked);
    return;
  }
  if (void *box = findFirstEditableTextBox(root)) {
    setFocusedWidget(state, box);
    setCaretPosition(box, textCodePointCount(box));
  }
}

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

bool shouldDeferRepaint(bool inputPending, bool hasPainted, std::uint64_t elapsedMs) {
  return inputPending && hasPainted && elapsedMs < InputPriorityWindowMs;
}

gui::PixelRect partialRepaintArea(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height,
                                  std::int32_t clientWidth, std::int32_t clientHeight) {
  const auto as32 = [](std::int64_t value) { return static_cast<std::int32_t>(value); };
  const std::int64_t left = static_cast<std::int64_t>(as32(x)) - 3;
  const std::int64_t top = static_cast<std::int64_t>(as32(y)) - 3;
  const std::int64_t right = static_cast<std::int64_t>(as32(x)) + as32(width) + 3;
  const std::int64_t bottom = static_cast<std::int64_t>(as32(y)) + as32(height) + 3;
  gui::PixelRect area;
  area.left = static_cast<std::int32_t>(std::max<std::int64_t>(left, 0));
  area.top = static_cast<std::int32_t>(std::max<std::int64_t>(top, 0));
  area.right = static_cast<std::int32_t>(std::clamp<std::int64_t>(right, area.left, clientWidth));
  area.bottom = static_cast<std::int32_t>(std::clamp<std::int64_t>(bottom, area.top, clientHeight));
  if (area.right < area.left) area.right = area.left;
  if (area.bottom < area.top) area.bottom = area.top;
  return area;
}

void *prepareRenderPainter(void *window, std::int32_t width, std::int32_t height) {
  void *painter = window == nullptr ? nullptr : Zolv_getField_ptr(window, "_renderPainter");
  const bool fresh = painter == nullptr;
  if (fresh) {
    painter = newPainter();
    if (window != nullptr) Zolv_setField_ptr(window, "_renderPainter", painter);
  }
  void *stroke = Zolv_getField_ptr(painter, "_defaultStrokeStyle");
  void *fill = Zolv_getField_ptr(painter, "_defaultFillStyle");
  void *shadow = Zolv_getField_ptr(painter, "_defaultShadowColor");
  resetColor(stroke, 1.0);
  resetColor(fill, 1.0);
  resetColor(shadow, 0.0);
  Zolv_setField_i64(painter, "_width", width);
  Zolv_setField_i64(painter, "_height", height);
  Zolv_setField_i64(painter, "_commandCount", 0);
  copyField(painter, "_lastCommand", "_defaultEmptyText");
  Zolv_setField_ptr(painter, "_strokeStyle", stroke);
  Zolv_setField_ptr(painter, "_fillStyle", fill);
  Zolv_setField_double(painter, "_lineWidth", 1.0);
  copyField(painter, "_lineCap", "_defaultLineCap");
  copyField(painter, "_lineJoin", "_defaultLineJoin");
  Zolv_setField_double(painter, "_miterLimit", 10.0);
  Zolv_setField_double(painter, "_lineDashOffset", 0.0);
  copyField(painter, "_font", "_defaultFont");
  copyField(painter, "_textAlign", "_defaultTextAlign");
  copyField(painter, "_textBaseline", "_defaultTextBaseline");
  Zolv_setField_double(painter, "_globalAlpha", 1.0);
  copyField(painter, "_globalCompositeOperation", "_defaultCompositeOperation");
  Zolv_setField_i1(painter, "_antialiasingEnabled", 1);
  Zolv_setField_i1(painter, "_textAntialiasingEnabled", 1);
  Zolv_setField_i1(painter, "_imageSmoothingEnabled", 1);
  copyField(painter, "_fillRule", "_defaultFillRule");
  Zolv_setField_ptr(painter, "_shadowColor", shadow);
  Zolv_setField_double(painter, "_shadowBlur", 0.0);
  Zolv_setField_double(painter, "_shadowOffsetX", 0.0);
  Zolv_setField_double(painter, "_shadowOffsetY", 0.0);
  Zolv_setField_double(painter, "_transformA", 1.0);
  Zolv_setField_double(painter, "_transformB", 0.0);
  Zolv_setField_double(painter, "_transformC", 0.0);
  Zolv_setField_double(painter, "_transformD", 1.0);
  Zolv_setField_double(painter, "_transformE", 0.0);
  Zolv_setField_double(painter, "_transformF", 0.0);
  for (const char *name : painterLists) {
    if (fresh) {
      Zolv_setField_ptr(painter, name, zolv_collections_ArrayList_literal0());
    } else if (void *list = Zolv_getField_ptr(painter, name)) {
      zolv_collections_ArrayList_clear(list);
    }
  }
  Zolv_setField_i1(painter, "_recordTextCommands", 0);
  resetPainterState(painter);
  return painter;
}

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
  if (painter == nullptr || !painterCoversRectOpaquely(painter, 0, 0, state.clientWidth, state.clientHeight))
    gui::fillOpaqueRect(&dc, state.backgroundColor, 0, 0, state.clientWidth, state.clientHeight);
  if (painter != nullptr) replayPainterCommands(state, &dc, painter);
  gui::GdiFlush();
}

void paintWindow(void *window, GuiWindowState &state) {
  if (state.hwnd == 0) return;
  if (state.painting) {
    state.repaintAll = true;
    return;
  }
  state.repaintAll = false;
  state.pendingRepaintWidget = nullptr;
  {
    PaintingScope painting(state);
    if (!ensureBackBuffer(state)) {
      state.repaintAll = true;
      return;
    }
    renderWindowInto(window, state, *state.backBufferDc);
    state.presentedWidth = state.clientWidth;
    state.presentedHeight = state.clientHeight;
    state.hasPresentedFrame = true;
    (void)presentBackBuffer(state);
    state.lastPaintTick = monotonicMilliseconds();
    notePaintPass(window, state, false);
  }
  if (state.repaintAll && !state.inSizeMove) postRepaintMessage(state);
}

void paintNow(void *window, GuiWindowState &state) {
  if (state.hwnd == 0) return;
  paintWindow(window, state);
}

bool paintWidgetPartially(void *window, GuiWindowState &state, void *widget) {
  if (isHiddenByLightBox(window, state, widget)) return true;
  if (state.hwnd == 0 || state.boundsDirty || widget == nullptr || cannotBePaintedAlone(widget)) return false;
  const std::int64_t width = Zolv_getField_i64(widget, "_width");
  const std::int64_t height = Zolv_getField_i64(widget, "_height");
  if (width < 1 || height < 1) return false;
  const gui::PixelRect area = partialRepaintArea(Zolv_getField_i64(widget, "_x"), Zolv_getField_i64(widget, "_y"),
                                                 width, height, state.clientWidth, state.clientHeight);
  if (area.empty() || !state.backBufferDc || !state.backBufferBitmap || state.backBufferSurface == nullptr ||
      state.backBufferWidth < state.clientWidth || state.backBufferHeight < state.clientHeight ||
      !state.hasPresentedFrame)
    return false;
  void *painter = prepareRenderPainter(window, state.clientWidth, state.clientHeight);
  if (painter == nullptr) return false;
  (void)Zolv_invokeReflectedMethod(widget, "paintClipped", renderArgumentsFor(state, painter));
  // What lies behind a widget that leaves part of its rectangle unpainted
  // would not be redrawn: such a widget is painted with the whole window.
  if (!painterCoversRectOpaquely(painter, static_cast<std::int32_t>(Zolv_getField_i64(widget, "_x")),
                                 static_cast<std::int32_t>(Zolv_getField_i64(widget, "_y")),
                                 static_cast<std::int32_t>(Zolv_getField_i64(widget, "_width")),
                                 static_cast<std::int32_t>(Zolv_getField_i64(widget, "_height"))))
    return false;
  if (!ensureBackBuffer(state)) return false;
  gui::Dc &dc = *state.backBufferDc;
  const int saved = dc.save();
  dc.intersectClipRect(area.left, area.top, area.right, area.bottom);
  {
    gui::ActiveBackBufferScope bound(dc);
    replayPainterCommands(state, &dc, painter);
    gui::GdiFlush();
  }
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

void handlePaintMessage(void *window, GuiWindowState &state) {
  if (presentBackBuffer(state)) {
    if ((state.boundsDirty || state.repaintAll) && !state.resizeTimerActive) postRepaintMessage(state);
    return;
  }
  paintWindow(window, state);
}

void handleRepaintMessage(void *window, GuiWindowState &state) {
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
  const std::uint64_t elapsed = state.lastPaintTick != 0 && state.lastPaintTick <= now ? now - state.lastPaintTick : 0;
  if (shouldDeferRepaint(inputPending, state.lastPaintTick != 0, elapsed)) {
    postRepaintMessage(state);
    return;
  }
  void *widget = state.pendingRepaintWidget;
  state.pendingRepaintWidget = nullptr;
  if (!state.repaintAll) {
    if (widget == nullptr) return;
    if (paintWidgetPartially(window, state, widget)) return;
  }
  paintNow(window, state);
}

void startResizeTimer(GuiWindowState &state) {
  if (state.hwnd == 0) return;
  startWindowTimer(state.hwnd, ResizeTimerId, ResizeTimerIntervalMs);
  state.resizeTimerActive = true;
}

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
  if (gw::isHiddenByLightBox(window, *state, widget)) return;
  gw::requestWidgetRepaint(*state, widget);
}
