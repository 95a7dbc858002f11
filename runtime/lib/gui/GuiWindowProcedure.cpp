#include "runtime/lib/gui/GuiWindowProcedure.h"

#include "platform/display/NativeWindows.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/lib/gui/GuiFrame.h"
#include "runtime/lib/gui/GuiInput.h"
#include "runtime/lib/gui/GuiPainting.h"
#include "runtime/lib/gui/GuiTimers.h"
#include "runtime/lib/gui/GuiWidgetTree.h"
#include "runtime/lib/gui/GuiWindows.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace zolv::runtime::gui::windows {

namespace display = platform::display;

namespace {

// Language Window objects by native window, for the procedure's lookup: set
// when the native window is made, removed when it is destroyed. The values
// are hidden from the collector (the record holds the Window).
std::mutex userDataMutex;
std::unordered_map<NativeWindowId, std::uint64_t> &userData() {
  static auto *map = new std::unordered_map<NativeWindowId, std::uint64_t>();
  return *map;
}

// The last press on a title bar of this thread, for a double click.
struct CaptionPress {
  NativeWindowId window = 0;
  std::uint64_t time = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
};
thread_local CaptionPress lastCaptionPress;
constexpr std::uint64_t doubleClickMilliseconds = 500;
constexpr std::int32_t doubleClickDistance = 4;

void toggleMaximized(const GuiWindowState &state) {
  display::setWindowMaximized(state.hwnd, !display::windowIsMaximized(state.hwnd));
}

void actOnFrameButton(const GuiWindowState &state, FrameButton button) {
  switch (button) {
  case 1: display::iconifyWindow(state.hwnd); break;
  case 2: toggleMaximized(state); break;
  case 3: postWindowMessage(state.hwnd, messages::Close); break;
  default: break;
  }
}

void onLeftButtonDown(void *window, GuiWindowState &state, const GuiMessage &message) {
  const auto x = static_cast<std::int16_t>(message.lParam & 0xFFFF);
  const auto y = static_cast<std::int16_t>((message.lParam >> 16) & 0xFFFF);
  const std::int32_t hit = hitTestFrame(state, x, y, state.clientWidth, state.clientHeight);
  if (hit == hits::Client) {
    // A custom-frame button: acts when released over the same button.
    const FrameButton button = frameButtonAt(state, x, y, state.clientWidth);
    if (button != 0 && setFrameButtons(window, state, button, button)) requestFullRepaint(state);
    return;
  }
  if (hit == hits::Caption) {
    const bool doubleClick = lastCaptionPress.window == state.hwnd &&
                             message.time - lastCaptionPress.time <= doubleClickMilliseconds &&
                             std::abs(lastCaptionPress.x - message.rootX) <= doubleClickDistance &&
                             std::abs(lastCaptionPress.y - message.rootY) <= doubleClickDistance;
    if (doubleClick) {
      lastCaptionPress = CaptionPress{};
      toggleMaximized(state);
      return;
    }
    lastCaptionPress = CaptionPress{state.hwnd, message.time, message.rootX, message.rootY};
  }
  if (hit != hits::Nowhere) {
    display::beginMoveResize(state.hwnd, message.rootX, message.rootY, moveResizeDirection(hit), message.button);
    return;
  }
  onLeftPress(window, state, x, y, modifiersOfState(message.modifiers));
}

void onLeftButtonUp(void *window, GuiWindowState &state, const GuiMessage &message) {
  const auto x = static_cast<std::int16_t>(message.lParam & 0xFFFF);
  const auto y = static_cast<std::int16_t>((message.lParam >> 16) & 0xFFFF);
  if (state.pressedFrameButton == 0) {
    onLeftRelease(window, state, x, y, modifiersOfState(message.modifiers));
    return;
  }
  const FrameButton pressed = state.pressedFrameButton;
  const FrameButton under = isCustomFrame(state) ? frameButtonAt(state, x, y, state.clientWidth) : 0;
  if (setFrameButtons(window, state, under, 0)) requestFullRepaint(state);
  if (under == pressed) actOnFrameButton(state, pressed);
}

// The custom frame's buttons take the moves over them; the widgets get the
// others.
void onMouseMoveMessage(void *window, GuiWindowState &state, const GuiMessage &message) {
  const auto x = static_cast<std::int16_t>(message.lParam & 0xFFFF);
  const auto y = static_cast<std::int16_t>((message.lParam >> 16) & 0xFFFF);
  // The window always reports the pointer leaving it.
  state.trackingMouseLeave = true;
  if (isCustomFrame(state)) {
    const FrameButton under = frameButtonAt(state, x, y, state.clientWidth);
    if (under != 0 || state.pressedFrameButton != 0) {
      const bool changed = setFrameButtons(window, state, under, state.pressedFrameButton);
      (void)setHoveredWidget(state, nullptr);
      (void)selectCursor(state, nullptr, 0, 0);
      if (changed) requestFullRepaint(state);
      return;
    }
    if (state.hoveredFrameButton != 0 && window != nullptr) {
      (void)setFrameButtons(window, state, 0, 0);
      requestFullRepaint(state);
    }
  }
  onMouseMove(window, state, x, y, modifiersOfState(message.modifiers));
}

std::int32_t messageX(const GuiMessage &message) { return static_cast<std::int16_t>(message.lParam & 0xFFFF); }
std::int32_t messageY(const GuiMessage &message) {
  return static_cast<std::int16_t>((message.lParam >> 16) & 0xFFFF);
}

} // namespace

void setWindowUserData(NativeWindowId native, void *window) {
  std::lock_guard<std::mutex> lock(userDataMutex);
  userData()[native] = Zolv_gcHidePointerAsKey(window);
}

void clearWindowUserData(NativeWindowId native) {
  std::lock_guard<std::mutex> lock(userDataMutex);
  userData().erase(native);
}

void *windowUserData(NativeWindowId native) {
  std::lock_guard<std::mutex> lock(userDataMutex);
  auto found = userData().find(native);
  return found == userData().end() ? nullptr : reinterpret_cast<void *>(~found->second);
}

bool isCustomFrame(const GuiWindowState &state) { return state.frameModeName == "ZOLV_FRAME"; }

FrameButton frameButtonAt(const GuiWindowState &state, std::int32_t x, std::int32_t y, std::int32_t width) {
  const std::int32_t t = state.frameTitleHeight;
  const std::int32_t b = state.frameButtonWidth;
  if (width <= 0 || t <= 0 || b <= 0 || x < 0 || x >= width || y < 0 || y >= t) return 0;
  const std::int32_t closeLeft = std::max(width - b, 0);
  const std::int32_t maximiseLeft = std::max(closeLeft - b, 0);
  const std::int32_t minimiseLeft = std::max(maximiseLeft - b, 0);
  if (x >= closeLeft) return 3;
  if (x >= maximiseLeft) return 2;
  if (x >= minimiseLeft) return 1;
  return 0;
}

std::int32_t hitTestFrame(const GuiWindowState &state, std::int32_t x, std::int32_t y, std::int32_t width,
                          std::int32_t height) {
  if (width > 0 && height > 0 && x >= 0 && x < width && y >= 0 && y < height) {
    const std::int32_t border = std::clamp(std::min(width, height) / 3, 1, 8);
    const bool left = x < border;
    const bool right = x >= width - border;
    const bool top = y < border;
    const bool bottom = y >= height - border;
    if (top && left) return hits::TopLeft;
    if (top && right) return hits::TopRight;
    if (bottom && left) return hits::BottomLeft;
    if (bottom && right) return hits::BottomRight;
    if (left) return hits::Left;
    if (right) return hits::Right;
    if (top) return hits::Top;
    if (bottom) return hits::Bottom;
  }
  if (isCustomFrame(state) && width > 0 && state.frameTitleHeight > 0 &&
      pointInSize(x, y, width, state.frameTitleHeight))
    return frameButtonAt(state, x, y, width) != 0 ? hits::Client : hits::Caption;
  return hits::Nowhere;
}

std::int32_t moveResizeDirection(std::int32_t hit) {
  switch (hit) {
  case hits::TopLeft: return 0;
  case hits::Top: return 1;
  case hits::TopRight: return 2;
  case hits::Right: return 3;
  case hits::BottomRight: return 4;
  case hits::Bottom: return 5;
  case hits::BottomLeft: return 6;
  case hits::Left: return 7;
  default: return 8;
  }
}

bool applySizeMessage(void *window, GuiWindowState &state, std::uint64_t kind, std::int32_t width,
                      std::int32_t height) {
  if (kind == SizeMinimized) return false;
  if (kind == SizeMaximized && window != nullptr && !state.maximized) {
    state.maximized = true;
    Zolv_setField_i1(window, "_zolvFrameMaximized", 1);
  } else if (kind == SizeRestored && window != nullptr && state.maximized) {
    state.maximized = false;
    Zolv_setField_i1(window, "_zolvFrameMaximized", 0);
  }
  if (width < 0 || height < 0) return false;  // the state alone changed
  const std::int32_t w = std::max(width, MinimumClientWidth);
  const std::int32_t h = std::max(height, MinimumClientHeight);
  if (w == state.clientWidth && h == state.clientHeight && !state.boundsDirty) return false;
  state.clientWidth = w;
  state.clientHeight = h;
  state.boundsDirty = true;
  state.repaintAll = true;
  return true;
}

void windowProcedure(const GuiMessage &message) {
  void *window = windowUserData(message.window);
  std::shared_ptr<GuiWindowState> held = findWindowState(window, false);
  // Only the record of this native window: a record made anew for a Window
  // shown again belongs to its new native window.
  if (held && held->hwnd != message.window && message.message != messages::Destroy) held.reset();
  GuiWindowState *state = held.get();
  switch (message.message) {
  case messages::Destroy:
    clearWindowUserData(message.window);
    unbindWindow(message.window);
    killWindowTimers(message.window);
    if (state != nullptr && state->hwnd == message.window) {
      state->hwnd = 0;
      state->shown = false;
      if (state->window != nullptr) Zolv_setField_i1(state->window, "_isVisible", 0);
      unrootWindow(*state);
    }
    return;
  case messages::Size:
    if (state == nullptr) return;
    if (applySizeMessage(window, *state, message.wParam, static_cast<std::int32_t>(message.lParam & 0xFFFF),
                         message.lParam < 0 ? -1 : static_cast<std::int32_t>((message.lParam >> 16) & 0xFFFF))) {
      // A resize is painted from the resize timer, at most every 8 ms.
      if (!state->resizeTimerActive) startResizeTimer(*state);
    }
    return;
  case messages::Paint:
    if (state != nullptr) handlePaintMessage(window, *state);
    return;
  case messages::Close:
    if (state == nullptr) {
      display::destroyNativeWindow(message.window);
      return;
    }
    zolv_gui_windows_Window_close(window);
    return;
  case messages::SettingChange:
    if (state == nullptr) return;
    applyWindowAttributes(window, *state);
    requestFullRepaint(*state);
    return;
  case messages::LeftButtonDown:
  case messages::LeftButtonDoubleClick:
    if (state != nullptr) onLeftButtonDown(window, *state, message);
    return;
  case messages::LeftButtonUp:
    if (state != nullptr) onLeftButtonUp(window, *state, message);
    return;
  case messages::MouseMove:
    if (state != nullptr) onMouseMoveMessage(window, *state, message);
    return;
  case messages::MiddleButtonDoubleClick:
    if (state == nullptr) return;
    if (modifiersOfState(message.modifiers).ctrl) {
      onResetZoomClick(window, *state);
      return;
    }
    onOtherPress(window, *state, 2, messageX(message), messageY(message), modifiersOfState(message.modifiers));
    return;
  case messages::MiddleButtonDown:
  case messages::RightButtonDown:
  case messages::RightButtonDoubleClick:
    if (state == nullptr) return;
    onOtherPress(window, *state, message.message == messages::MiddleButtonDown ? 2 : 3, messageX(message),
                 messageY(message), modifiersOfState(message.modifiers));
    return;
  case messages::MiddleButtonUp:
  case messages::RightButtonUp:
    if (state == nullptr) return;
    onOtherRelease(window, *state, message.message == messages::MiddleButtonUp ? 2 : 3, messageX(message),
                   messageY(message), modifiersOfState(message.modifiers));
    return;
  case messages::MouseWheel:
  case messages::MouseHorizontalWheel:
    if (state == nullptr) return;
    onWheel(window, *state, messageX(message), messageY(message),
            static_cast<std::int16_t>((message.wParam >> 16) & 0xFFFF),
            message.message == messages::MouseHorizontalWheel, modifiersOfState(message.modifiers));
    return;
  case messages::CaptureChanged:
    if (state == nullptr || state->pressedFrameButton == 0) return;
    if (window != nullptr) {
      (void)setFrameButtons(window, *state, 0, 0);
    }
    requestFullRepaint(*state);
    return;
  case messages::MouseLeave:
    if (state != nullptr) onMouseLeave(window, *state);
    return;
  case messages::KeyDown:
    if (state != nullptr)
      onKeyDown(window, *state, static_cast<std::uint32_t>(message.wParam), message.text,
                modifiersOfState(message.modifiers));
    return;
  case messages::KeyUp:
    if (state != nullptr)
      onKeyUp(window, *state, static_cast<std::uint32_t>(message.wParam), message.text,
              modifiersOfState(message.modifiers));
    return;
  case messages::Char:
    if (state != nullptr)
      onCharacter(window, *state, static_cast<std::uint32_t>(message.wParam), modifiersOfState(message.modifiers));
    return;
  case messages::Timer:
    if (state != nullptr && message.wParam == ResizeTimerId) handleResizeTimer(window, *state);
    // The caret blinks: only the focused text field is drawn again.
    if (state != nullptr && message.wParam == CaretTimerId &&
        (isA(state->focusedWidget, classes::TextBox) || isA(state->focusedWidget, classes::SpinBox)))
      requestWidgetRepaint(*state, state->focusedWidget);
    return;
  case RepaintMessage:
    if (state != nullptr) handleRepaintMessage(window, *state);
    return;
  default:
    return;
  }
}

} // namespace zolv::runtime::gui::windows
