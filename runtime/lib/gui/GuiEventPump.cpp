/*
 * Reads the waiting display events, translates each into a window message and posts it to the
 * queue of the window it names. pumpDisplayEvents drives the loop and messageOfDisplayEvent does
 * the translation, with button events handed on to buttonMessageOf. Translation is not free of
 * side effects: a button press updates the thread's record of the last press, so an event must be
 * translated once and in arrival order. A message of kind None marks an event to be skipped.
 */
#include "runtime/lib/gui/GuiEventPump.h"

#include "compiler/base/Utf8.h"
#include "platform/display/DisplayConnection.h"
#include "platform/display/NativeWindows.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/lib/gui/GuiKeyCodes.h"
#include "runtime/lib/gui/GuiMessageQueue.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace zolv::runtime::gui::windows {

namespace display = platform::display;

namespace {

// The last press of this thread, for a double click.
struct LastPress {
  NativeWindowId window = 0;
  std::uint32_t button = 0;
  std::uint64_t time = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
};
thread_local LastPress lastPress;

// Answers whether this press completes a double click and records it in the same step. It must be
// asked exactly once for a press; a second call for the same event would compare the press with
// itself.
bool isDoubleClick(const display::DisplayEvent &event) {
  // Times are unsigned, so the order test comes before the subtraction, which would otherwise wrap
  // to a huge number for an earlier event. Presses at 1000 and 1400 ms are 400 apart and count as
  // a pair; presses at 1000 and 1501 do not.
  const bool twice = lastPress.window == event.window && lastPress.button == event.button &&
                     event.time >= lastPress.time && event.time - lastPress.time <= DoubleClickMilliseconds &&
                     std::abs(lastPress.x - event.x) <= DoubleClickDistance &&
                     std::abs(lastPress.y - event.y) <= DoubleClickDistance;
  if (twice) {
    // Clearing the record makes a third quick press start a new pair. The cleared button is 0,
    // which matches no later press because only buttons 1 to 3 are asked about.
    lastPress = LastPress{};
  } else {
    // A press that fails the test becomes the first half of a possible next pair, so clicking
    // another window or button simply starts over.
    lastPress = LastPress{event.window, event.button, event.time, event.x, event.y};
  }
  return twice;
}

// The code points of UTF-8 text; each maximal ill-formed subpart is U+FFFD.
std::vector<std::uint32_t> codePointsOf(std::string_view text) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    // The decoded length moves the index to the start of the next character, so a multi-byte
    // character yields one entry.
    const utf8::Character character = utf8::decodeAt(text, i);
    out.push_back(character.codePoint);
    i += character.length;
  }
  return out;
}

// A coordinate as a message word carries it: its low 16 bits, signed.
std::int32_t messageWord(std::int32_t value) { return static_cast<std::int16_t>(value & 0xFFFF); }

// The window coordinates are cut to 16 signed bits, so 40000 arrives as -25536, while the root
// coordinates keep their full value.
PointerPayload pointerOf(const display::DisplayEvent &event) {
  return PointerPayload{.x = messageWord(event.x),
                        .y = messageWord(event.y),
                        .rootX = event.rootX,
                        .rootY = event.rootY,
                        .button = event.button,
                        .modifiers = modifiersOfState(event.modifiers),
                        .time = event.time};
}

// Wheel buttons are sorted out first, because they carry a different payload and must not touch
// the double click record.
GuiMessage buttonMessageOf(const display::DisplayEvent &event) {
  using Kind = GuiMessageKind;
  const bool press = event.kind == display::DisplayEventKind::ButtonPressed;
  const NativeWindowId window = event.window;
  if (event.button >= 4 && event.button <= 7) {
    // The wheel: a notch is a press (its release says nothing); 4 and 5
    // turn it up and down, 6 and 7 left and right.
    if (!press) return GuiMessage();
    // Buttons 4 and 7 give +120, 5 and 6 give -120; the choice below between the vertical and
    // horizontal message tells 4 from 7 and 5 from 6.
    const WheelPayload wheel{.x = messageWord(event.x),
                             .y = messageWord(event.y),
                             .delta = event.button == 4 || event.button == 7 ? WheelDelta : -WheelDelta,
                             .modifiers = modifiersOfState(event.modifiers)};
    return event.button <= 5 ? GuiMessage::make<Kind::MouseWheel>(window, wheel)
                             : GuiMessage::make<Kind::MouseHorizontalWheel>(window, wheel);
  }
  const PointerPayload pointer = pointerOf(event);
  switch (event.button) {
  case 1:
    // The release returns before isDoubleClick is reached, so only presses enter the record. The
    // middle and right buttons below keep the same order.
    if (!press) return GuiMessage::make<Kind::LeftButtonUp>(window, pointer);
    return isDoubleClick(event) ? GuiMessage::make<Kind::LeftButtonDoubleClick>(window, pointer)
                                : GuiMessage::make<Kind::LeftButtonDown>(window, pointer);
  case 2:
    if (!press) return GuiMessage::make<Kind::MiddleButtonUp>(window, pointer);
    return isDoubleClick(event) ? GuiMessage::make<Kind::MiddleButtonDoubleClick>(window, pointer)
                                : GuiMessage::make<Kind::MiddleButtonDown>(window, pointer);
  case 3:
    if (!press) return GuiMessage::make<Kind::RightButtonUp>(window, pointer);
    return isDoubleClick(event) ? GuiMessage::make<Kind::RightButtonDoubleClick>(window, pointer)
                                : GuiMessage::make<Kind::RightButtonDown>(window, pointer);
  // Any other button number, such as 8 or 9, becomes a message of kind None and is dropped by the
  // pump.
  default: return GuiMessage();
  }
}

// The display broke: every window of this thread is gone for the program.
void onConnectionLost() {
  Zolv_raise(raised::Exception, DisplayConnectionLostMessage);
}

} // namespace

GuiMessage messageOfDisplayEvent(const display::DisplayEvent &event) {
  using Kind = GuiMessageKind;
  const NativeWindowId window = event.window;
  switch (event.kind) {
  case display::DisplayEventKind::Configured:
    // Sizes are held to what 16 unsigned bits can carry, 0 to 65535; a negative size becomes 0.
    return GuiMessage::make<Kind::Size>(window, SizePayload{.wParam = SizeChange::ContentOnly,
                                                            .width = std::clamp(event.width, 0, 0xFFFF),
                                                            .height = std::clamp(event.height, 0, 0xFFFF)});
  case display::DisplayEventKind::StateChanged: {
    // The window manager's state alone: no size.
    const SizeChange change = event.minimized   ? SizeChange::Minimized
                              : event.maximized ? SizeChange::Maximized
                                                : SizeChange::Restored;
    // The -1 pair marks the size as not given, which a Configured event can't produce since its
    // values are clamped to 0 or more.
    return GuiMessage::make<Kind::Size>(window, SizePayload{.wParam = change, .width = -1, .height = -1});
  }
  case display::DisplayEventKind::Destroyed: return GuiMessage::make<Kind::Destroy>(window);
  case display::DisplayEventKind::Exposed: return GuiMessage::make<Kind::Paint>(window);
  case display::DisplayEventKind::CloseRequested: return GuiMessage::make<Kind::Close>(window);
  case display::DisplayEventKind::ButtonPressed:
  case display::DisplayEventKind::ButtonReleased: return buttonMessageOf(event);
  case display::DisplayEventKind::PointerMoved: return GuiMessage::make<Kind::MouseMove>(window, pointerOf(event));
  case display::DisplayEventKind::PointerLeft:
    // Leaving as a grab begins or ends is the loss of the capture.
    return event.crossingMode == 0 ? GuiMessage::make<Kind::MouseLeave>(window)
                                   : GuiMessage::make<Kind::CaptureChanged>(window);
  case display::DisplayEventKind::KeyPressed:
  case display::DisplayEventKind::KeyReleased: {
    // A key the keyboard map no longer names (a mapping changed since) that
    // types nothing says nothing.
    if (event.keysym == 0 && event.typedText.empty()) return GuiMessage();
    // A keysym of 0 can still get here when the event typed text; the pump then posts the
    // characters after the key message.
    const KeyPayload key{.wParam = keyCodeOfKeysym(event.keysym),
                         .text = event.keyText,
                         .modifiers = modifiersOfState(event.modifiers)};
    return event.kind == display::DisplayEventKind::KeyPressed ? GuiMessage::make<Kind::KeyDown>(window, key)
                                                               : GuiMessage::make<Kind::KeyUp>(window, key);
  }
  case display::DisplayEventKind::FocusGained: return GuiMessage::make<Kind::SetFocus>(window);
  case display::DisplayEventKind::FocusLost: return GuiMessage::make<Kind::KillFocus>(window);
  default: return GuiMessage();
  }
}

bool pumpDisplayEvents() {
  display::DisplayEvent event;
  // The loop runs until no event is waiting. Skipped events use continue, so one without a message
  // or a queue doesn't hold up those behind it.
  while (display::nextDisplayEvent(event)) {
    const GuiMessage message = messageOfDisplayEvent(event);
    if (message.kind() == GuiMessageKind::None) continue;
    if (message.kind() == GuiMessageKind::Paint && event.count > 0) continue;  // one for the last of a series
    auto queue = queueOfWindow(message.window());
    // Events can name a window that has no queue to deliver to; they are dropped.
    if (!queue) continue;
    // The key message is posted ahead of its characters, so a handler sees KeyDown before the Char
    // messages that belong to it.
    queue->post(message);
    // A key going down then types its text, a character at a time (none
    // with Ctrl or Alt held: those keys are commands).
    if (message.kind() == GuiMessageKind::KeyDown && !event.typedText.empty()) {
      const InputModifiers held = message.payload<KeyPayload>().modifiers;
      if (held.ctrl || held.alt) continue;
      // Text of two code points gives two Char messages, both with the modifiers held at the key
      // press.
      for (std::uint32_t cp : codePointsOf(event.typedText))
        queue->post(GuiMessage::make<GuiMessageKind::Char>(message.window(), {.wParam = cp, .modifiers = held}));
    }
  }
  // The connection is tested after the loop, so events already read are posted before the error is
  // raised.
  if (display::displayConnectionLost()) {
    onConnectionLost();
    return false;
  }
  return true;
}

} // namespace zolv::runtime::gui::windows
