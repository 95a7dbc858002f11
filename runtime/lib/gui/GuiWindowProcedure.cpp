/*
 * Routes each message of a native window to its handler, after finding the language Window and its
 * record from the native id. A left press is tested against the frame first: the resize zones, the
 * title bar and its buttons take what is theirs, and the widgets get the rest. A press on a frame
 * button only marks it in the record; the release acts when the button then under the pointer is
 * the marked one. The frame code here never paints: it changes the record and requests a repaint.
 */
#include "runtime/lib/gui/GuiWindowProcedure.h"

#include "platform/display/NativeWindows.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/lib/gui/GuiEventPump.h"
#include "runtime/lib/gui/GuiFrame.h"
#include "runtime/lib/gui/GuiInput.h"
#include "runtime/lib/gui/GuiMessageQueue.h"
#include "runtime/lib/gui/GuiPainting.h"
#include "runtime/lib/gui/GuiTimers.h"
#include "runtime/lib/gui/GuiWidgetTree.h"
#include "runtime/lib/gui/GuiWindowLifetime.h"

#include <algorithm>
#include <cstdlib>

namespace zolv::runtime::gui::windows {

namespace display = platform::display;

namespace {

// The last press on a title bar of this thread, for a double click.
struct CaptionPress {
  // 0 stands for no press, so a cleared value matches no window that has a native id.
  NativeWindowId window = 0;
  std::uint64_t time = 0;
  // Taken from rootX and rootY, not from the content-area point that the hit test uses.
  std::int32_t x = 0;
  std::int32_t y = 0;
};
thread_local CaptionPress lastCaptionPress;

// Asks the display for the present state instead of reading the record's maximized field.
void toggleMaximized(const GuiWindowState &state) {
  display::setWindowMaximized(state.hwnd, !display::windowIsMaximized(state.hwnd));
}

// Close is posted, not carried out here: it reaches windowProcedure as a message of its own, once
// the release that caused it has been handled.
void actOnFrameButton(const GuiWindowState &state, FrameButton button) {
  switch (button) {
  case 1: display::iconifyWindow(state.hwnd); break;
  case 2: toggleMaximized(state); break;
  case 3: postWindowMessage(GuiMessage::make<GuiMessageKind::Close>(state.hwnd)); break;
  default: break;
  }
}

// The order decides who owns the press: a frame button, then a title bar double click, then a move
// or resize, and last the widgets.
void onLeftButtonDown(void *window, GuiWindowState &state, const PointerPayload &pointer) {
  const std::int32_t x = pointer.x;
  const std::int32_t y = pointer.y;
  const std::int32_t hit = hitTestFrame(state, x, y, state.clientWidth, state.clientHeight);
  // hitTestFrame answers Client only over a custom-frame button. Ordinary content is Nowhere and
  // falls through to onLeftPress at the end.
  if (hit == hits::Client) {
    // A custom-frame button: acts when released over the same button.
    const FrameButton button = frameButtonAt(state, x, y, state.clientWidth);
    if (button != 0 && setFrameButtons(window, state, button, button)) requestFullRepaint(state);
    return;
  }
  if (hit == hits::Caption) {
    // The subtraction is unsigned, so a press stamped earlier than the stored one wraps to a huge
    // interval and is no double click.
    const bool doubleClick = lastCaptionPress.window == state.hwnd &&
                             pointer.time - lastCaptionPress.time <= DoubleClickMilliseconds &&
                             std::abs(lastCaptionPress.x - pointer.rootX) <= DoubleClickDistance &&
                             std::abs(lastCaptionPress.y - pointer.rootY) <= DoubleClickDistance;
    if (doubleClick) {
      // Forgetting the pair makes a third quick press the first of a new pair; otherwise it would
      // toggle the window straight back.
      lastCaptionPress = CaptionPress{};
      toggleMaximized(state);
      return;
    }
    // The first press is remembered and still starts a move below, since a second one may never
    // come.
    lastCaptionPress = CaptionPress{state.hwnd, pointer.time, pointer.rootX, pointer.rootY};
  }
  // Only the title bar and the resize zones get here with a hit. The title bar has no direction of
  // its own and gets 8, a move.
  if (hit != hits::Nowhere) {
    display::beginMoveResize(state.hwnd, pointer.rootX, pointer.rootY, moveResizeDirection(hit), pointer.button);
    return;
  }
  onLeftPress(window, state, x, y, pointer.modifiers);
}

// With no frame button held the release belongs to the widgets, wherever the pointer is.
void onLeftButtonUp(void *window, GuiWindowState &state, const PointerPayload &pointer) {
  const std::int32_t x = pointer.x;
  const std::int32_t y = pointer.y;
  if (state.pressedFrameButton == 0) {
    onLeftRelease(window, state, x, y, pointer.modifiers);
    return;
  }
  // Copied before setFrameButtons is told that no button is pressed, because the comparison after
  // it still needs the old value.
  const FrameButton pressed = state.pressedFrameButton;
  // Without the custom frame this is 0, which never equals a held button, so the press ends with
  // no action.
  const FrameButton under = isCustomFrame(state) ? frameButtonAt(state, x, y, state.clientWidth) : 0;
  if (setFrameButtons(window, state, under, 0)) requestFullRepaint(state);
  // Pressing close (3) and releasing over maximise (2) does nothing, which lets the user back out
  // of a press.
  if (under == pressed) actOnFrameButton(state, pressed);
}

// The custom frame's buttons take the moves over them; the widgets get the
// others.
void onMouseMoveMessage(void *window, GuiWindowState &state, const PointerPayload &pointer) {
  const std::int32_t x = pointer.x;
  const std::int32_t y = pointer.y;
  // The window always reports the pointer leaving it.
  state.trackingMouseLeave = true;
  if (isCustomFrame(state)) {
    const FrameButton under = frameButtonAt(state, x, y, state.clientWidth);
    // A held button keeps the moves from the widgets even when the pointer has left the title bar:
    // under is then 0 but the pressed button is not.
    if (under != 0 || state.pressedFrameButton != 0) {
      // The pressed button is passed back unchanged, so only the hover moves. The widgets then
      // lose their hover, as the pointer is not theirs.
      const bool changed = setFrameButtons(window, state, under, state.pressedFrameButton);
      (void)setHoveredWidget(state, nullptr);
      (void)selectCursor(state, nullptr, 0, 0);
      if (changed) requestFullRepaint(state);
      return;
    }
    // The pointer has just left the frame buttons: their highlight is cleared, and the same move
    // still goes on to the widgets.
    if (state.hoveredFrameButton != 0 && window != nullptr) {
      (void)setFrameButtons(window, state, 0, 0);
      requestFullRepaint(state);
    }
  }
  onMouseMove(window, state, x, y, pointer.modifiers);
}

} // namespace

// Goes by the mode name in the record, which ensureNativeWindow sets once the native window
// exists, not by the Window object.
bool isCustomFrame(const GuiWindowState &state) { return state.frameModeName == "ZOLV_FRAME"; }

// The buttons fill the title bar's right end. With width 800 and button width 46, close covers x
// 754 to 799, maximise 708 to 753 and minimise 662 to 707, so x 700 gives 1.
FrameButton frameButtonAt(const GuiWindowState &state, std::int32_t x, std::int32_t y, std::int32_t width) {
  const std::int32_t t = state.frameTitleHeight;
  const std::int32_t b = state.frameButtonWidth;
  if (width <= 0 || t <= 0 || b <= 0 || x < 0 || x >= width || y < 0 || y >= t) return 0;
  // The left edges stop at 0 in a narrow window. At width 100 they are 54, 8 and 0, which leaves
  // minimise only x 0 to 7.
  const std::int32_t closeLeft = std::max(width - b, 0);
  const std::int32_t maximiseLeft = std::max(closeLeft - b, 0);
  const std::int32_t minimiseLeft = std::max(maximiseLeft - b, 0);
  // Tested from right to left: each test relies on the one before it for its right limit.
  if (x >= closeLeft) return 3;
  if (x >= maximiseLeft) return 2;
  if (x >= minimiseLeft) return 1;
  return 0;
}

std::int32_t hitTestFrame(const GuiWindowState &state, std::int32_t x, std::int32_t y, std::int32_t width,
                          std::int32_t height) {
  if (width > 0 && height > 0 && x >= 0 && x < width && y >= 0 && y < height) {
    // A third of the shorter side, held to 1 to 8 pixels, leaves a middle in small windows: 800 by
    // 600 gives 8, a height of 12 gives 4.
    const std::int32_t border = std::clamp(std::min(width, height) / 3, 1, 8);
    const bool left = x < border;
    const bool right = x >= width - border;
    const bool top = y < border;
    const bool bottom = y >= height - border;
    // Corners come before sides because a corner point meets both conditions: (3, 3) would
    // otherwise be Left.
    if (top && left) return hits::TopLeft;
    if (top && right) return hits::TopRight;
    if (bottom && left) return hits::BottomLeft;
    if (bottom && right) return hits::BottomRight;
    if (left) return hits::Left;
    if (right) return hits::Right;
    if (top) return hits::Top;
    if (bottom) return hits::Bottom;
  }
  // The edges have already been tested, so they win over the title bar: in 800 by 600, the point
  // (795, 20) is Right even though the close button lies there.
  if (isCustomFrame(state) && width > 0 && state.frameTitleHeight > 0 &&
      pointInSize(x, y, width, state.frameTitleHeight))
    return frameButtonAt(state, x, y, width) != 0 ? hits::Client : hits::Caption;
  return hits::Nowhere;
}

// Directions run clockwise from the top-left corner, as in the X11 _NET_WM_MOVERESIZE message,
// while the hit codes have another order. Any other code becomes a move, so the caller must rule
// out Nowhere first.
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

void windowProcedure(const GuiMessage &message) {
  using Kind = GuiMessageKind;
  const NativeWindowId native = message.window();
  void *window = windowUserData(native);
  // The shared pointer keeps the record alive until this message is done, even if closing removes
  // it from the registry. Nothing is created here, so a late message cannot bring a record back.
  std::shared_ptr<GuiWindowState> held = findWindowState(window, false);
  // Only the record of this native window: a record made anew for a Window
  // shown again belongs to its new native window.
  if (held && held->hwnd != native && message.kind() != Kind::Destroy) held.reset();
  GuiWindowState *state = held.get();
  switch (message.kind()) {
  case Kind::Destroy:
    // These three go by the native id and run even without a record.
    clearWindowUserData(native);
    unbindWindow(native);
    killWindowTimers(native);
    // A record that already belongs to a newer native window must not lose it to the old one's
    // Destroy.
    if (state != nullptr && state->hwnd == native) forgetNativeWindow(*state);
    return;
  case Kind::Size: {
    if (state == nullptr) return;
    // applySizeMessage has to stay first in the condition: it must run for each Size message, also
    // while the timer is active.
    const SizePayload &size = message.payload<SizePayload>();
    // A resize is painted from the resize timer, at most every 8 ms.
    if (applySizeMessage(window, *state, size.wParam, size.width, size.height) && !state->resizeTimerActive)
      startResizeTimer(*state);
    return;
  }
  case Kind::Paint:
    if (state != nullptr) handlePaintMessage(window, *state);
    return;
  case Kind::Close:
    // With no record there is no Window to close, so only the native window is destroyed.
    if (state == nullptr) {
      display::destroyNativeWindow(native);
      return;
    }
    closeWindow(window);
    return;
  case Kind::SettingChange:
    if (state == nullptr) return;
    applyWindowAttributes(window, *state);
    requestFullRepaint(*state);
    return;
  // A double click counts as one more press; the title bar recognises its own from
  // lastCaptionPress.
  case Kind::LeftButtonDown:
  case Kind::LeftButtonDoubleClick:
    if (state != nullptr) onLeftButtonDown(window, *state, message.payload<PointerPayload>());
    return;
  case Kind::LeftButtonUp:
    if (state != nullptr) onLeftButtonUp(window, *state, message.payload<PointerPayload>());
    return;
  case Kind::MouseMove:
    if (state != nullptr) onMouseMoveMessage(window, *state, message.payload<PointerPayload>());
    return;
  case Kind::MiddleButtonDoubleClick: {
    if (state == nullptr) return;
    const PointerPayload &pointer = message.payload<PointerPayload>();
    // Ctrl with a middle double click resets the zoom; without Ctrl it is one more middle press.
    if (pointer.modifiers.ctrl) {
      onResetZoomClick(window, *state);
      return;
    }
    onOtherPress(window, *state, 2, pointer.x, pointer.y, pointer.modifiers);
    return;
  }
  case Kind::MiddleButtonDown:
  case Kind::RightButtonDown:
  case Kind::RightButtonDoubleClick: {
    if (state == nullptr) return;
    const PointerPayload &pointer = message.payload<PointerPayload>();
    onOtherPress(window, *state, message.kind() == Kind::MiddleButtonDown ? 2 : 3, pointer.x, pointer.y,
                 pointer.modifiers);
    return;
  }
  case Kind::MiddleButtonUp:
  case Kind::RightButtonUp: {
    if (state == nullptr) return;
    const PointerPayload &pointer = message.payload<PointerPayload>();
    onOtherRelease(window, *state, message.kind() == Kind::MiddleButtonUp ? 2 : 3, pointer.x, pointer.y,
                   pointer.modifiers);
    return;
  }
  case Kind::MouseWheel:
  case Kind::MouseHorizontalWheel: {
    if (state == nullptr) return;
    const WheelPayload &wheel = message.payload<WheelPayload>();
    onWheel(window, *state, wheel.x, wheel.y, wheel.delta, message.kind() == Kind::MouseHorizontalWheel,
            wheel.modifiers);
    return;
  }
  case Kind::CaptureChanged:
    // A held frame button is given up with the capture: both marks are cleared, so a later release
    // does not act on it.
    if (state == nullptr || state->pressedFrameButton == 0) return;
    if (window != nullptr) {
      (void)setFrameButtons(window, *state, 0, 0);
    }
    requestFullRepaint(*state);
    return;
  case Kind::MouseLeave:
    if (state != nullptr) onMouseLeave(window, *state);
    return;
  case Kind::KeyDown:
  case Kind::KeyUp: {
    if (state == nullptr) return;
    const KeyPayload &key = message.payload<KeyPayload>();
    if (message.kind() == Kind::KeyDown) {
      onKeyDown(window, *state, key.wParam, key.text, key.modifiers);
    } else {
      onKeyUp(window, *state, key.wParam, key.text, key.modifiers);
    }
    return;
  }
  case Kind::Char:
    if (state != nullptr) {
      const CharPayload &character = message.payload<CharPayload>();
      onCharacter(window, *state, character.wParam, character.modifiers);
    }
    return;
  case Kind::Timer: {
    // Only timers of a window come here; those without one are handled by dispatch in the message
    // loop.
    const std::uint64_t id = message.payload<TimerPayload>().wParam;
    if (state != nullptr && id == ResizeTimerId) handleResizeTimer(window, *state);
    // The caret blinks: only the focused text field is drawn again.
    if (state != nullptr && id == CaretTimerId &&
        (isA(state->focusedWidget, classes::TextBox) || isA(state->focusedWidget, classes::SpinBox)))
      requestWidgetRepaint(*state, state->focusedWidget);
    return;
  }
  // Posted by postRepaintMessage. One left over from an earlier native window finds no record, as
  // the check above dropped it.
  case Kind::Repaint:
    if (state != nullptr) handleRepaintMessage(window, *state);
    return;
  default:
    return;
  }
}

} // namespace zolv::runtime::gui::windows
