/*
 * Turns key, character, mouse and wheel messages into widget calls, focus changes, cursor shapes
 * and repaint requests. The window record carries the state between messages: focusedWidget
 * receives the keys, and activeWidget is the one a press has captured until its release. Pointer
 * handlers first bring the Window's bounds up to date, then look up the widget at the point.
 * Widget calls run program code that may leave a pending error or change the record, so handlers
 * check hasPendingError between steps and stop there. Simulated mouse input follows a shorter path
 * of its own through the same helpers.
 */
#include "runtime/lib/gui/GuiInput.h"

#include "compiler/base/Utf8.h"
#include "platform/display/Input.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/lib/gui/GuiClipboard.h"
#include "runtime/lib/gui/GuiFrame.h"
#include "runtime/lib/gui/GuiWidgetTree.h"
#include "runtime/lib/gui/text/CodePoints.h"
#include "runtime/lib/gui/text/TextEditing.h"
#include "runtime/lib/gui/text/TextMeasure.h"
#include "runtime/lib/gui/GuiFields.h"

#include <algorithm>
#include <memory>
#include <string>

namespace zolv::runtime::gui::windows {

namespace display = platform::display;

namespace {

// An index below 0 means that no menu is open; a window without a menu bar answers false.
bool menuBarMenuOpen(const void *window) {
  void *bar = menuBarOf(window);
  return bar != nullptr && static_cast<std::int32_t>(nf::readInt<F::GuiOpenMenuIndex>(bar)) >= 0;
}

// A null or disabled widget gets no event, so callers may pass the result of a hit test as it is.
// The call's own answer is dropped; an error it raises stays pending for the caller to check.
void emitKeyEvent(void *widget, const char *method, const std::string &name, std::uint32_t code,
                  const InputModifiers &m) {
  if (widget == nullptr || method == nullptr || !isEnabledInTree(widget)) return;
  (void)callMethod(widget, method,
                   {textArgument(name), intArgument(code), boolArgument(m.alt), boolArgument(m.ctrl),
                    boolArgument(m.shift)});
}

void emitMouseEvent(void *widget, const char *method, std::int32_t x, std::int32_t y, std::int32_t button,
                    const InputModifiers &m) {
  if (widget == nullptr || method == nullptr || !isEnabledInTree(widget)) return;
  (void)callMethod(widget, method,
                   {intArgument(x), intArgument(y), intArgument(button), boolArgument(m.alt), boolArgument(m.ctrl),
                    boolArgument(m.shift)});
}

void emitMouseWheel(void *widget, std::int32_t x, std::int32_t y, std::int32_t deltaX, std::int32_t deltaY,
                    const InputModifiers &m) {
  if (widget == nullptr || !isEnabledInTree(widget)) return;
  (void)callMethod(widget, "emitMouseWheel",
                   {intArgument(x), intArgument(y), intArgument(deltaX), intArgument(deltaY), boolArgument(m.alt),
                    boolArgument(m.ctrl), boolArgument(m.shift)});
}

bool menuBarHandleKey(void *window, const std::string &name) {
  void *bar = menuBarOf(window);
  return bar != nullptr && callForTruth(bar, "handleKeyPressed", {textArgument(name)});
}

// The class is checked first, so the call does nothing on a widget of another class or on a spin
// box passed with the slider's name.
void adjustBy(void *widget, const char *className, std::int32_t step) {
  if (isA(widget, className)) (void)callMethod(widget, "adjustValueBy", {intArgument(step)});
}

void sliderSetValueFromPoint(void *widget, std::int32_t x, std::int32_t y) {
  if (isA(widget, classes::Slider)) (void)callMethod(widget, "setValueFromPoint", {intArgument(x), intArgument(y)});
}

// True only when the splitter reports a change, which lets a mouse move that shifts nothing go
// without a repaint.
bool splitterDragTo(void *widget, std::int32_t x, std::int32_t y) {
  return isA(widget, classes::Splitter) && callForTruth(widget, "dragTo", {intArgument(x), intArgument(y)});
}

bool dockDragTo(void *widget, std::int32_t x, std::int32_t y) {
  return isA(widget, classes::DockWorkspace) && callForTruth(widget, "dragTo", {intArgument(x), intArgument(y)});
}

// Searches from the root for a workspace at the point instead of using the pressed widget, so the
// dock gets its chance before the widget that the hit test found.
bool dockButtonPressedAt(void *root, std::int32_t x, std::int32_t y) {
  void *workspace = findDockWorkspaceAt(root, x, y);
  return workspace != nullptr && isEnabledInTree(workspace) &&
         callForTruth(workspace, "handleDockButtonMousePressedAt", {intArgument(x), intArgument(y)});
}

void updateDockHover(void *root, std::int32_t x, std::int32_t y) {
  void *workspace = findDockWorkspaceAt(root, x, y);
  if (workspace != nullptr && isEnabledInTree(workspace))
    (void)callMethod(workspace, "updateDockHoverAt", {intArgument(x), intArgument(y)});
}

void placeCaretFromPoint(GuiWindowState &state, void *box, std::int32_t x, bool extend) {
  moveCaret(box, textBoxPositionFromWindowPoint(state, box, x), extend);
}

// Run before every hit test of the pointer handlers: widgets are looked up only after the Window
// knows the current content size. Clean bounds cost nothing.
void refreshBounds(void *window, GuiWindowState &state) {
  if (window != nullptr && state.boundsDirty) pushBounds(window, state);
}

// Where the pointer was last seen over a window of this thread (by the
// window's pointer messages): a key's cursor refresh needs no round trip to
// the server for it.
struct PointerPlace {
  NativeWindowId window = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
};
// One place per thread, replaced whenever another window of the thread sees the pointer; the
// window id tells whose coordinates they are.
thread_local PointerPlace lastPointer;

void notePointer(const GuiWindowState &state, std::int32_t x, std::int32_t y) {
  lastPointer = PointerPlace{state.hwnd, x, y};
}

// The cursor after a key: the widget under the pointer decides.
void refreshCursor(void *window, GuiWindowState &state) {
  if (window == nullptr || state.hwnd == 0) return;
  std::int32_t x = 0;
  std::int32_t y = 0;
  // A place noted for another window is no use here, so the server is asked instead and its answer
  // kept for the next key. If the server finds no pointer in the window, the cursor stays as it
  // is.
  if (lastPointer.window == state.hwnd) {
    x = lastPointer.x;
    y = lastPointer.y;
  } else if (!display::pointerInWindow(state.hwnd, x, y)) {
    return;
  } else {
    notePointer(state, x, y);
  }
  (void)selectCursor(state, widgetAtPoint(window, x, y), x, y);
}

// "add" shares the move shape; an empty or unknown name gives the arrow.
display::PointerCursor cursorOfName(const std::string &name) {
  using display::PointerCursor;
  if (name == "pointer") return PointerCursor::Hand;
  if (name == "text") return PointerCursor::Text;
  if (name == "move" || name == "add") return PointerCursor::Move;
  if (name == "resize-horizontal") return PointerCursor::ResizeHorizontal;
  if (name == "resize-vertical") return PointerCursor::ResizeVertical;
  if (name == "resize-northwest-southeast") return PointerCursor::ResizeNorthWest;
  if (name == "resize-northeast-southwest") return PointerCursor::ResizeNorthEast;
  if (name == "crosshair") return PointerCursor::Crosshair;
  if (name == "not-allowed") return PointerCursor::NotAllowed;
  return PointerCursor::Arrow;
}

// The clamped caret of a text box.
std::int32_t clampedCaret(void *box, std::int32_t length) {
  // The stored caret may lie outside the text, for example after the text was replaced: 12 in a
  // text of 5 code points counts as 5, and -3 as 0.
  return std::clamp(static_cast<std::int32_t>(nf::readInt<F::GuiCaretPosition>(box)), 0, length);
}

// The keys of a focused text box; consumed tells whether a rule took it.
bool textBoxKey(void *window, GuiWindowState &state, void *box, std::uint32_t code, const InputModifiers &m,
                bool &consumed) {
  // Set in advance, so each rule below can simply return; only a key that no rule knows reaches
  // the end and resets it. The return value is separate: it tells whether something changed. Enter
  // without a default button is consumed but answers false.
  consumed = true;
  const std::int32_t length = textCodePointCount(box);
  // A Ctrl combination not listed here falls through to the plain keys, so Ctrl+Left moves the
  // caret just as Left does.
  if (m.ctrl) {
    switch (code) {
    case 'A':
      // Positions count code points, not bytes; the caret goes to the end of the selection.
      nf::writeInt<F::GuiCaretPosition>(box, length);
      nf::writeInt<F::GuiSelectionStart>(box, 0);
      nf::writeInt<F::GuiSelectionEnd>(box, length);
      return true;
    case 'C': return copyTextBoxSelection(state, box);
    case 'V': return pasteIntoTextBox(state, box);
    case 'X':
      // The copy is the last condition, so it runs only when cutting is allowed, and the text is
      // deleted only after the copy has succeeded.
      if (nf::readBoolean<F::GuiIsReadOnly>(box) || isPasswordEcho(box) || !hasSelection(box) ||
          !copyTextBoxSelection(state, box))
        return false;
      return deleteSelection(box);
    default: break;
    }
  }
  switch (code) {
  case keys::Backspace: return deleteBackward(box);
  case keys::Delete: return deleteForward(box);
  case keys::Enter: {
    // Enter in a text box belongs to the window's default button; the text itself is not touched.
    void *button = findDefaultButton(centralOf(window));
    if (button == nullptr) return false;
    (void)callMethod(button, "click");
    return true;
  }
  case keys::Home: moveCaret(box, 0, m.shift); return true;
  case keys::End: moveCaret(box, length, m.shift); return true;
  case keys::Left:
    // A selection without Shift collapses to its near end instead of moving by one: with 3 to 7
    // selected, Left puts the caret at 3 and Right at 7. With Shift the caret moves by one and the
    // selection follows.
    if (m.shift || !hasSelection(box)) {
      moveCaret(box, clampedCaret(box, length) - 1, m.shift);
    } else {
      setCaretPosition(box, selectionLow(box));
    }
    return true;
  case keys::Right:
    if (m.shift || !hasSelection(box)) {
      moveCaret(box, clampedCaret(box, length) + 1, m.shift);
    } else {
      setCaretPosition(box, selectionHigh(box));
    }
    return true;
  default: break;
  }
  consumed = false;
  return false;
}

} // namespace

// Named keys come first, because Enter or Backspace may carry a control character as text.
// Printable text comes next, then the letter or digit of the code, then the code as a decimal
// number. Ctrl+A with the text 0x01 is therefore "A".
std::string keyName(std::uint32_t code, const std::string &keyText) {
  switch (code) {
  case keys::Backspace: return "Backspace";
  case keys::Tab: return "Tab";
  case keys::Enter: return "Enter";
  case keys::Escape: return "Escape";
  case keys::Space: return "Space";
  case keys::PageUp: return "PageUp";
  case keys::PageDown: return "PageDown";
  case keys::End: return "End";
  case keys::Home: return "Home";
  case keys::Left: return "Left";
  case keys::Up: return "Up";
  case keys::Right: return "Right";
  case keys::Down: return "Down";
  case keys::Delete: return "Delete";
  default: break;
  }
  if (!keyText.empty()) {
    // Read as unsigned so that the first byte of a multi-byte UTF-8 character, such as 0xC3,
    // counts as printable and not as a negative number.
    const auto first = static_cast<unsigned char>(keyText[0]);
    if (first >= 0x20 && first != 0x7F) return keyText;
  }
  if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z')) return std::string(1, static_cast<char>(code));
  return std::to_string(code);
}

// Tells onKeyDown which keys to leave to onCharacter. Both report "emitKeyPressed", so without
// this test a plain letter could reach the widget twice. With Ctrl or Alt held the key is not
// treated as text and is reported at once.
bool isCharacterKey(const std::string &keyText, const InputModifiers &modifiers) {
  if (modifiers.ctrl || modifiers.alt || keyText.empty()) return false;
  const auto first = static_cast<unsigned char>(keyText[0]);
  return first >= 0x20 && first != 0x7F;
}

// "&File" becomes "File" and "Save && Close" becomes "Save & Close": a marker is dropped and the
// character after it is kept whatever it is. A single marker at the end disappears.
std::string stripMnemonicMarkers(const std::string &text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 1 >= text.size()) break;
    out.push_back(text[i + 1]);
    ++i;
  }
  return out;
}

// Applies the first matching rule: Escape for an open light box, Tab, Alt mnemonics, then the
// rules of the focused widget's class. True means that the key was taken and something may need
// painting; for Tab it also keeps the key from being reported as an event.
bool handleKeyCommand(void *window, GuiWindowState &state, std::uint32_t code, const InputModifiers &m) {
  void *central = centralOf(window);
  if (code == keys::Escape) {
    if (void *lightBox = findActiveLightBox(central)) {
      (void)callMethod(lightBox, "close");
      return true;
    }
  }
  if (code == keys::Tab) {
    // The focused widget may use Tab itself; the focus moves on only when it declines.
    void *focused = state.focusedWidget;
    if (focused != nullptr && isEnabledInTree(focused) &&
        callForTruth(focused, "handleTabKey", {boolArgument(m.shift)}))
      return true;
    // An error raised by the widget counts as taken, so the focus does not move after a failed
    // call.
    if (hasPendingError()) return true;
    return moveFocusByTab(window, state, m.shift);
  }
  // Only printable ASCII codes can be mnemonics. The menu bar is asked before the labels, so it
  // wins when both use the same letter.
  if (m.alt && code >= 0x20 && code <= 0x7E) {
    if (void *bar = menuBarOf(window)) {
      if (callForTruth(bar, "activateMnemonic", {textArgument(std::string(1, static_cast<char>(code)))}))
        return true;
    }
    if (void *buddy = findMnemonicBuddy(central, code)) {
      setFocusedWidget(state, buddy);
      // A text box reached by its mnemonic starts with the caret behind its last character.
      if (isA(buddy, classes::TextBox)) setCaretPosition(buddy, textCodePointCount(buddy));
      return true;
    }
  }
  void *f = state.focusedWidget;
  if (f == nullptr || !isEnabledInTree(f)) return false;
  if (isA(f, classes::Label) && m.ctrl && code == 'C') {
    if (!nf::readBoolean<F::GuiIsTextSelected>(f)) return false;
    // The clipboard gets the text without its mnemonic markers: "&Name" is copied as "Name".
    return setClipboardText(state, stripMnemonicMarkers(nf::readText<F::GuiText>(f)));
  }
  if (isA(f, classes::Slider)) {
    if (code == keys::Left || code == keys::Down) {
      adjustBy(f, classes::Slider, -1);
      return true;
    }
    if (code == keys::Up || code == keys::Right) {
      adjustBy(f, classes::Slider, 1);
      return true;
    }
  }
  // Escape arrives here only when no light box was there to take it. Backspace and Delete pass on
  // the spin box's own answer, so an edit that changes nothing asks for no repaint.
  if (isA(f, classes::SpinBox)) {
    switch (code) {
    case keys::Backspace: return callForTruth(f, "deleteBackward");
    case keys::Enter: (void)callMethod(f, "commitEdit"); return true;
    case keys::Escape: (void)callMethod(f, "cancelEdit"); return true;
    case keys::Left:
    case keys::Down: adjustBy(f, classes::SpinBox, -1); return true;
    case keys::Up:
    case keys::Right: adjustBy(f, classes::SpinBox, 1); return true;
    case keys::Delete: return callForTruth(f, "clearEdit");
    default: break;
    }
  }
  if (isA(f, classes::TextBox)) {
    bool consumed = false;
    const bool answer = textBoxKey(window, state, f, code, m, consumed);
    // A consumed key ends here even when its answer is false; otherwise the button rule below
    // would still be tried.
    if (consumed) return answer;
  }
  if (isA(f, classes::AbstractButton) && (code == keys::Enter || code == keys::Space)) {
    (void)callMethod(f, "click");
    return true;
  }
  return false;
}

// False means that the character was not inserted, and onCharacter then offers it to the widget as
// a key event. Control characters are refused because keys like Backspace and Enter have their
// effect through handleKeyCommand.
bool insertTypedCharacter(GuiWindowState &state, std::uint32_t character, const std::string &text) {
  void *focused = state.focusedWidget;
  if (focused == nullptr || character <= 0x1F || character == 0x7F || text.empty()) return false;
  if (isA(focused, classes::TextBox)) return insertText(focused, text);
  if (isA(focused, classes::SpinBox)) return callForTruth(focused, "insertText", {textArgument(text)});
  return false;
}

// A key passes through the menu bar, the focused widget's event and the built-in command, in that
// order, and a step that takes it or raises an error ends the way. Since the event comes before
// the command, the widget's handler sees the state from before the key took effect.
void onKeyDown(void *window, GuiWindowState &state, std::uint32_t code, const std::string &keyText,
               const InputModifiers &m) {
  // Tab's command runs once: when it is not taken, the key still reaches the
  // focused widget as an event.
  if (code == keys::Tab) {
    if (handleKeyCommand(window, state, code, m)) {
      requestFullRepaint(state);
      return;
    }
    // A Tab that was not taken may still have raised an error while the focus was being moved.
    if (hasPendingError()) return;
  }
  const std::string name = keyName(code, keyText);
  // The menu bar comes before the focused widget, which hears nothing of a key that the bar uses.
  if (menuBarHandleKey(window, name)) {
    requestFullRepaint(state);
    return;
  }
  if (hasPendingError()) return;
  if (state.focusedWidget != nullptr && !isCharacterKey(keyText, m)) {
    emitKeyEvent(state.focusedWidget, "emitKeyPressed", name, code, m);
    if (hasPendingError()) return;
    refreshCursor(window, state);
  }
  // Tab is left out because its command has already run above. The focused widget is read after
  // the command, so a mnemonic that moved the focus repaints the new widget.
  if (code != keys::Tab && handleKeyCommand(window, state, code, m)) requestWidgetRepaint(state, state.focusedWidget);
}

// Releases are reported for character keys too; only the press of such a key is left to
// onCharacter.
void onKeyUp(void *window, GuiWindowState &state, std::uint32_t code, const std::string &keyText,
             const InputModifiers &m) {
  if (state.focusedWidget == nullptr) return;
  emitKeyEvent(state.focusedWidget, "emitKeyReleased", keyName(code, keyText), code, m);
  if (hasPendingError()) return;
  refreshCursor(window, state);
}

void onCharacter(void *window, GuiWindowState &state, std::uint32_t character, const InputModifiers &m) {
  (void)window;
  std::string text;
  // The character is a code point and becomes UTF-8: 0xE9 gives the two bytes C3 A9.
  utf8::appendUtf8(text, character);
  if (insertTypedCharacter(state, character, text)) {
    requestWidgetRepaint(state, state.focusedWidget);
    return;
  }
  if (hasPendingError()) return;
  // Not inserted, because the widget takes no text or refused it: the character is reported as a
  // key press instead, as both name and code.
  if (state.focusedWidget != nullptr && character >= 0x20 && character != 0x7F && !text.empty()) {
    emitKeyEvent(state.focusedWidget, "emitKeyPressed", text, character, m);
    requestWidgetRepaint(state, state.focusedWidget);
  }
}

// A resize handle under the point decides before the widget's own cursor name; no widget at all
// gives the arrow. The shape is set on the window in every case, and the answer tells whether it
// differs from the arrow.
bool selectCursor(GuiWindowState &state, void *widget, std::int32_t x, std::int32_t y) {
  using display::PointerCursor;
  PointerCursor shape = PointerCursor::Arrow;
  if (splitterHandleAt(widget, x, y)) {
    shape = nf::readText<F::GuiOrientation>(widget) == "vertical" ? PointerCursor::ResizeVertical
                                                            : PointerCursor::ResizeHorizontal;
  } else if (dockResizeHandleAt(widget, x, y)) {
    void *answer = callMethod(widget, "resizeHandleOrientationAt", {intArgument(x), intArgument(y)});
    // A null answer counts as horizontal.
    const char *orientation = static_cast<const char *>(answer);
    shape = orientation != nullptr && std::string(orientation) == "vertical" ? PointerCursor::ResizeVertical
                                                                            : PointerCursor::ResizeHorizontal;
  } else if (widget != nullptr) {
    shape = cursorOfName(nf::readText<F::GuiCursor>(widget));
  }
  display::setWindowCursor(state.hwnd, shape);
  return shape != PointerCursor::Arrow;
}

// Ends whatever press is still open. `activate` matters only for buttons: true lets the release
// count as a click, false merely lets the button up.
void endActivePress(GuiWindowState &state, bool activate) {
  void *active = state.activeWidget;
  if (active == nullptr) return;
  // Emptied before the widget is called, so that code run by "endDrag" or "release" does not find
  // the finished press still active and end it a second time.
  state.activeWidget = nullptr;
  if (isA(active, classes::Slider) || isA(active, classes::Splitter)) {
    (void)callMethod(active, "endDrag");
    return;
  }
  if (isA(active, classes::AbstractButton)) (void)callMethod(active, "release", {boolArgument(activate)});
}

// While a widget is active it gets the moves wherever the pointer is, and neither hover nor dock
// hover is updated. Only without an enabled active widget does the widget under the pointer count.
void onMouseMove(void *window, GuiWindowState &state, std::int32_t x, std::int32_t y, const InputModifiers &m) {
  refreshBounds(window, state);
  notePointer(state, x, y);
  void *active = state.activeWidget;
  if (isA(active, classes::Splitter)) {
    (void)selectCursor(state, active, x, y);
    if (splitterDragTo(active, x, y)) requestFullRepaint(state);
    return;
  }
  if (isA(active, classes::DockWorkspace)) {
    (void)selectCursor(state, active, x, y);
    if (dockDragTo(active, x, y)) requestFullRepaint(state);
    return;
  }
  if (isA(active, classes::Slider)) {
    sliderSetValueFromPoint(active, x, y);
    requestFullRepaint(state);
    return;
  }
  if (isA(active, classes::TextBox)) {
    // The press has set the caret; each move extends the selection from there. Only x is used.
    placeCaretFromPoint(state, active, x, true);
    requestWidgetRepaint(state, active);
    return;
  }
  if (active != nullptr && isEnabledInTree(active)) {
    emitMouseEvent(active, "emitMouseMoved", x, y, 0, m);
    if (hasPendingError()) return;
    (void)selectCursor(state, active, x, y);
    requestFullRepaint(state);
    return;
  }
  void *target = widgetAtPoint(window, x, y);
  // With a menu open the pointer's real place is kept from the dock workspaces, so they do not
  // react to movement over the menu.
  if (menuBarMenuOpen(window)) {
    updateDockHover(centralOf(window), -1, -1);
  } else {
    updateDockHover(centralOf(window), x, y);
  }
  if (hasPendingError()) return;
  emitMouseEvent(target, "emitMouseMoved", x, y, 0, m);
  if (hasPendingError()) return;
  (void)selectCursor(state, target, x, y);
  (void)setHoveredWidget(state, target);
}

namespace {

// A left press the widget under the pointer takes: a slider's drag begins
// at the point, a spin box arrow steps, a button goes down; an enabled
// widget becomes the active one.
void beginLeftPress(GuiWindowState &state, void *target, std::int32_t x, std::int32_t y) {
  if (isA(target, classes::Slider) && isEnabledInTree(target)) {
    // Captured before the calls, so the slider is already the active widget while its own code
    // runs; the first value follows "beginDrag" and therefore belongs to the drag.
    state.activeWidget = target;
    (void)callMethod(target, "beginDrag");
    sliderSetValueFromPoint(target, x, y);
  }
  // Filled in by spinBoxArrowAt when the point is on an arrow; elsewhere in the spin box nothing
  // is stepped.
  std::int32_t step = 0;
  if (spinBoxArrowAt(target, x, y, step) && isEnabledInTree(target)) adjustBy(target, classes::SpinBox, step);
  if (isA(target, classes::AbstractButton) && isEnabledInTree(target)) {
    (void)callMethod(target, "press");
    state.activeWidget = target;
  }
  // Other enabled widgets are captured too, so that they receive the moves and the release of this
  // press. A slider or button set above stays.
  if (state.activeWidget == nullptr && target != nullptr && isEnabledInTree(target)) state.activeWidget = target;
}

} // namespace

// Order matters here: menus, label selections and focus are settled and any older press is ended
// before the widget hears of the new one. Its "emitMousePressed" runs before the built-in effect,
// so an error in the handler keeps a button from going down.
void onLeftPress(void *window, GuiWindowState &state, std::int32_t x, std::int32_t y, const InputModifiers &m) {
  refreshBounds(window, state);
  notePointer(state, x, y);
  // The press's implicit grab of the pointer is the capture.
  void *target = pressTargetAt(window, x, y);
  if (hasPendingError()) return;
  void *central = centralOf(window);
  // Dock buttons are tried first, but not while a menu or light box is open, since the press then
  // belongs to that. Such a press changes no focus and sends no mouse event.
  if (!menuBarMenuOpen(window) && findActiveLightBox(central) == nullptr && dockButtonPressedAt(central, x, y)) {
    endActivePress(state, false);
    state.activeWidget = nullptr;
    requestFullRepaint(state);
    return;
  }
  closeMenuBarMenu(window, target);
  // Only the pressed label may keep its selection.
  clearLabelSelections(central, isA(target, classes::Label) ? target : nullptr);
  if (isA(target, classes::Label) && nf::readBoolean<F::GuiIsSelectable>(target)) nf::writeBoolean<F::GuiIsTextSelected>(target, 1);
  (void)setHoveredWidget(state, target);
  setFocusedWidget(state, target);
  // A press may still be open if its release never arrived; it ends without a click before the new
  // one begins.
  endActivePress(state, false);
  if (hasPendingError()) return;
  // With Shift the selection is extended to the point instead of starting anew.
  if (isA(target, classes::TextBox)) placeCaretFromPoint(state, target, x, m.shift);
  if (isA(target, classes::Splitter) && isEnabledInTree(target)) {
    // False means that the point is not where a drag starts; the press then continues as an
    // ordinary one. A drag that does start sends no "emitMousePressed".
    if (callForTruth(target, "beginDragAt", {intArgument(x), intArgument(y)})) {
      state.activeWidget = target;
      requestFullRepaint(state);
      return;
    }
  } else if (isA(target, classes::DockWorkspace) && isEnabledInTree(target)) {
    if (callForTruth(target, "beginDragAt", {intArgument(x), intArgument(y)})) {
      state.activeWidget = target;
      requestFullRepaint(state);
      return;
    }
  }
  if (hasPendingError()) return;
  emitMouseEvent(target, "emitMousePressed", x, y, 1, m);
  if (hasPendingError()) return;
  beginLeftPress(state, target, x, y);
  requestFullRepaint(state);
}

// A splitter or dock drag ends here without a mouse event. Otherwise the widget under the pointer
// hears of the release first, then the captured widget if it is a different one, and the press is
// closed last.
void onLeftRelease(void *window, GuiWindowState &state, std::int32_t x, std::int32_t y, const InputModifiers &m) {
  refreshBounds(window, state);
  notePointer(state, x, y);
  void *target = widgetAtPoint(window, x, y);
  (void)setHoveredWidget(state, target);
  void *active = state.activeWidget;
  if (isA(active, classes::Splitter)) {
    (void)splitterDragTo(active, x, y);
    // Read again from the record, because the last drag step ran widget code that may have ended
    // or replaced the press.
    if (isA(state.activeWidget, classes::Splitter)) (void)callMethod(state.activeWidget, "endDrag");
    state.activeWidget = nullptr;
    requestFullRepaint(state);
    return;
  }
  if (isA(active, classes::DockWorkspace)) {
    (void)dockDragTo(active, x, y);
    if (isA(state.activeWidget, classes::DockWorkspace)) (void)callMethod(state.activeWidget, "endDrag");
    state.activeWidget = nullptr;
    requestFullRepaint(state);
    return;
  }
  emitMouseEvent(target, "emitMouseReleased", x, y, 1, m);
  if (hasPendingError()) return;
  if (isA(active, classes::Slider)) {
    // The release point sets the final value before the drag ends.
    sliderSetValueFromPoint(active, x, y);
    (void)callMethod(active, "endDrag");
    state.activeWidget = nullptr;
    requestFullRepaint(state);
    return;
  }
  // The captured widget learns of the release even when the pointer has left it. Buttons are left
  // out, as endActivePress tells them through "release".
  if (active != nullptr && active != target && !isA(active, classes::AbstractButton)) {
    emitMouseEvent(active, "emitMouseReleased", x, y, 1, m);
    if (hasPendingError()) return;
  }
  // A click needs press and release on the same enabled widget: a button pressed, left and
  // released elsewhere gets false and goes up without acting.
  endActivePress(state, active != nullptr && active == target && isEnabledInTree(target));
  requestFullRepaint(state);
}

// Moves the focus and closes menus like a left press, but captures nothing: activeWidget stays
// empty, so later moves go to whatever lies under the pointer.
void onOtherPress(void *window, GuiWindowState &state, std::int32_t button, std::int32_t x, std::int32_t y,
                  const InputModifiers &m) {
  refreshBounds(window, state);
  void *target = pressTargetAt(window, x, y);
  if (hasPendingError()) return;
  closeMenuBarMenu(window, target);
  clearLabelSelections(centralOf(window), isA(target, classes::Label) ? target : nullptr);
  (void)setHoveredWidget(state, target);
  setFocusedWidget(state, target);
  endActivePress(state, false);
  if (hasPendingError()) return;
  emitMouseEvent(target, "emitMousePressed", x, y, button, m);
  requestFullRepaint(state);
}

void onOtherRelease(void *window, GuiWindowState &state, std::int32_t button, std::int32_t x, std::int32_t y,
                    const InputModifiers &m) {
  refreshBounds(window, state);
  void *target = widgetAtPoint(window, x, y);
  (void)setHoveredWidget(state, target);
  emitMouseEvent(target, "emitMouseReleased", x, y, button, m);
  requestFullRepaint(state);
}

// Horizontal turns are scrolled even with Ctrl held; only a vertical turn with Ctrl zooms, and the
// widget under the pointer then gets no wheel event.
void onWheel(void *window, GuiWindowState &state, std::int32_t x, std::int32_t y, std::int32_t delta,
             bool horizontal, const InputModifiers &m) {
  refreshBounds(window, state);
  void *target = widgetAtPoint(window, x, y);
  (void)setHoveredWidget(state, target);
  if (horizontal) {
    emitMouseWheel(target, x, y, delta, 0, m);
    return;
  }
  if (m.ctrl) {
    if (window == nullptr || delta == 0) return;
    // Whole steps of 120, and at least one in the direction of the turn: 240 gives 2, 60 would
    // give 0 and becomes 1, -30 becomes -1. The test for 0 above keeps a turn of nothing from
    // counting as -1.
    std::int32_t steps = delta / 120;
    if (steps == 0) steps = delta > 0 ? 1 : -1;
    if (callForTruth(window, "adjustContentZoom", {intArgument(steps)})) requestFullRepaint(state);
    return;
  }
  InputModifiers plain = m;
  plain.ctrl = false;
  emitMouseWheel(target, x, y, 0, delta, plain);
}

void onResetZoomClick(void *window, GuiWindowState &state) {
  if (window != nullptr && callForTruth(window, "resetContentZoom")) requestFullRepaint(state);
}

void onMouseLeave(void *window, GuiWindowState &state) {
  // The place is out of date once the pointer has left, so the next key asks the server again.
  if (lastPointer.window == state.hwnd) lastPointer = PointerPlace{};
  state.trackingMouseLeave = false;
  (void)selectCursor(state, nullptr, 0, 0);
  // Only the hover is cleared; a pressed frame button stays pressed, as the mouse button may still
  // be held outside the window. A stored press outside 0 to 3 is brought back into range.
  if (window != nullptr && (state.hoveredFrameButton != 0 || state.pressedFrameButton < 0 ||
                            state.pressedFrameButton > 3)) {
    (void)setFrameButtons(window, state, 0, std::clamp(state.pressedFrameButton, 0, 3));
    requestFullRepaint(state);
  }
  (void)setHoveredWidget(state, nullptr);
}

// Sends a press or release as a program asks for it, without a real pointer: no place is noted, no
// cursor is chosen and the hover is set by the quiet variant. A press with button 1 has the
// built-in effects of beginLeftPress; other buttons only send the event.
void dispatchSimulatedMouse(void *window, const char *method, std::int32_t x, std::int32_t y, std::int32_t button,
                            const InputModifiers &m, bool isPress) {
  if (window == nullptr || method == nullptr) return;
  // Held for the whole call, so the record outlives a handler that closes the window.
  std::shared_ptr<GuiWindowState> held = findWindowState(window, true);
  if (!held) return;
  GuiWindowState &state = *held;
  refreshBounds(window, state);
  void *central = centralOf(window);
  if (isPress) {
    void *target = pressTargetAt(window, x, y);
    if (hasPendingError()) return;
    // The same order as for a real left press: dock buttons go first unless a menu or light box is
    // open.
    if (button == 1 && !menuBarMenuOpen(window) && findActiveLightBox(central) == nullptr &&
        dockButtonPressedAt(central, x, y)) {
      endActivePress(state, false);
      state.activeWidget = nullptr;
      return;
    }
    closeMenuBarMenu(window, target);
    clearLabelSelections(central, isA(target, classes::Label) ? target : nullptr);
    if (isA(target, classes::Label) && nf::readBoolean<F::GuiIsSelectable>(target))
      nf::writeBoolean<F::GuiIsTextSelected>(target, 1);
    setHoveredWidgetQuietly(state, target);
    setFocusedWidget(state, target);
    endActivePress(state, false);
    if (hasPendingError()) return;
    if (button == 1 && isA(target, classes::TextBox)) placeCaretFromPoint(state, target, x, m.shift);
    emitMouseEvent(target, method, x, y, button, m);
    if (hasPendingError() || button != 1) return;
    beginLeftPress(state, target, x, y);
    return;
  }
  void *target = widgetAtPoint(window, x, y);
  setHoveredWidgetQuietly(state, target);
  emitMouseEvent(target, method, x, y, button, m);
  // The event goes out before the press is closed, and after an error the active widget stays as
  // it was.
  if (hasPendingError() || button != 1) return;
  // Read after the event, so a handler that ended the press itself is respected.
  if (isA(state.activeWidget, classes::Slider)) {
    sliderSetValueFromPoint(state.activeWidget, x, y);
    (void)callMethod(state.activeWidget, "endDrag");
    state.activeWidget = nullptr;
    return;
  }
  endActivePress(state, state.activeWidget != nullptr && state.activeWidget == target && isEnabledInTree(target));
}

} // namespace zolv::runtime::gui::windows

namespace gw = zolv::runtime::gui::windows;

// A widget that is not yet in a window, or whose window has no record, is left alone.
extern "C" void zolv_gui_windows_Widget__requestNativeFocus(void *widget) {
  if (widget == nullptr) return;
  void *window = gw::nf::readReference<gw::F::GuiWindow>(widget);
  if (window == nullptr) return;
  auto state = gw::findWindowState(window, false);
  if (!state) return;
  void *old = state->focusedWidget;
  gw::setFocusedWidget(*state, widget);
  // setFocusedWidget may leave the focus elsewhere, so the result is checked. A repaint is asked
  // for only if the widget now has the focus, did not have it before, and a native window exists.
  if (state->focusedWidget == widget && widget != old && state->hwnd != 0) gw::requestFullRepaint(*state);
}

extern "C" void zolv_gui_windows_Widget__clearNativeFocus(void *widget) {
  if (widget == nullptr) return;
  void *window = gw::nf::readReference<gw::F::GuiWindow>(widget);
  if (window == nullptr) return;
  auto state = gw::findWindowState(window, false);
  // Only the current holder can give the focus up; a late call from a widget that has already lost
  // it does not take it from the new one.
  if (!state || state->focusedWidget != widget) return;
  gw::setFocusedWidget(*state, nullptr);
  if (state->hwnd != 0) gw::requestFullRepaint(*state);
}

extern "C" void zolv_gui_windows_LightBox__syncNativeActive(void *lightBox, std::int32_t active) {
  if (lightBox == nullptr) return;
  void *window = gw::nf::readReference<gw::F::GuiWindow>(lightBox);
  if (window == nullptr) return;
  auto state = gw::findWindowState(window, false);
  if (!state) return;
  // When a light box closes, another may still be open beneath it, so the tree is searched again.
  // The result is marked valid even when it is null, which then stands for no open light box.
  state->activeLightBox =
      active != 0 ? lightBox : gw::findActiveLightBox(gw::nf::readReference<gw::F::GuiCentralWidget>(window));
  state->activeLightBoxValid = true;
}

// The final argument picks the press branch of dispatchSimulatedMouse; the release below uses the
// other one. Send them in pairs, since a press with button 1 can leave a widget active until its
// release.
extern "C" void zolv_gui_windows_Window_simulateMousePressed(void *window, std::int64_t x, std::int64_t y,
                                                             std::int64_t button, bool alt, bool ctrl, bool shift) {
  gw::dispatchSimulatedMouse(window, "emitMousePressed", static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                             static_cast<std::int32_t>(button), gw::InputModifiers{alt, ctrl, shift}, true);
}

extern "C" void zolv_gui_windows_Window_simulateMouseReleased(void *window, std::int64_t x, std::int64_t y,
                                                              std::int64_t button, bool alt, bool ctrl, bool shift) {
  gw::dispatchSimulatedMouse(window, "emitMouseReleased", static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                             static_cast<std::int32_t>(button), gw::InputModifiers{alt, ctrl, shift}, false);
}
