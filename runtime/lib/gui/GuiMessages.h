// The messages of a window's loop: a kind (the table of
// GuiMessageKinds.def) and the one payload that kind carries. A message is
// made only through GuiMessage::make, whose payload type the kind decides,
// so a message never carries another kind's payload.
#pragma once

#include "platform/display/DisplayTypes.h"

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace zolv::runtime::gui::windows {

using platform::display::NativeWindowId;

// The modifier keys held during an input message.
struct InputModifiers {
  bool alt = false;
  bool ctrl = false;
  bool shift = false;
};

// How a window changed, the word of a Size message.
enum class SizeChange : std::uint8_t {
  Restored = 0,
  Minimized = 1,
  Maximized = 2,
  // Only the content size changed (the window manager's state did not).
  ContentOnly = 0xFF,
};

// The payloads. `wParam` is the message's word where it holds one value;
// the two words that a point or a size packs come apart as two fields.
struct NoPayload {};
// How the window changed and its content size; -1 by -1 when only the
// window manager's state changed.
struct SizePayload {
  SizeChange wParam = SizeChange::ContentOnly;
  std::int32_t width = -1;
  std::int32_t height = -1;
};
// A press, release or move of the pointer: the point in the content area
// (signed 16-bit words), the point on the screen, the X button, the
// modifier keys and the server's time in milliseconds.
struct PointerPayload {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t rootX = 0;
  std::int32_t rootY = 0;
  std::uint32_t button = 0;
  InputModifiers modifiers;
  std::uint64_t time = 0;
};
// A notch of the wheel: the point in the content area, as for the pointer,
// and the turn in 120ths of a notch (positive up, and left on the sideways
// wheel).
struct WheelPayload {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t delta = 0;
  InputModifiers modifiers;
};
// A key going down or up: its key code and the text the key gives under its
// modifiers.
struct KeyPayload {
  std::uint32_t wParam = 0;
  std::string text = std::string();
  InputModifiers modifiers;
};
// A typed character: its code point.
struct CharPayload {
  std::uint32_t wParam = 0;
  InputModifiers modifiers;
};
// A window timer's tick: the timer's id.
struct TimerPayload {
  std::uint64_t wParam = 0;
};

using GuiPayload =
    std::variant<NoPayload, SizePayload, PointerPayload, WheelPayload, KeyPayload, CharPayload, TimerPayload>;

enum class GuiMessageKind : std::uint32_t {
  // No message (an X event that says nothing to a window).
  None = 0,
#define ZOLV_GUI_MESSAGE(Kind, Number, Payload) Kind = Number,
#include "runtime/lib/gui/GuiMessageKinds.def"
};

// The payload type of each kind.
template <GuiMessageKind Kind> struct GuiPayloadOf {};
#define ZOLV_GUI_MESSAGE(Kind, Number, Payload)                                                                   \
  template <> struct GuiPayloadOf<GuiMessageKind::Kind> {                                                         \
    using type = Payload;                                                                                         \
  };
#include "runtime/lib/gui/GuiMessageKinds.def"

// Whether messages of the kind carry that payload.
template <class Payload> constexpr bool kindCarries(GuiMessageKind kind) {
  switch (kind) {
#define ZOLV_GUI_MESSAGE(Kind, Number, P)                                                                         \
  case GuiMessageKind::Kind: return std::is_same_v<P, Payload>;
#include "runtime/lib/gui/GuiMessageKinds.def"
  default: return std::is_same_v<NoPayload, Payload>;
  }
}

// The kind's name as the table writes it ("None" for None, "" for a number
// the table does not hold).
const char *guiMessageKindName(GuiMessageKind kind);

// Keys and typed characters.
constexpr bool isKeyInput(GuiMessageKind kind) {
  return kindCarries<KeyPayload>(kind) || kindCarries<CharPayload>(kind);
}
// Presses, releases and moves of the pointer, and the wheel.
constexpr bool isPointerInput(GuiMessageKind kind) {
  return kindCarries<PointerPayload>(kind) || kindCarries<WheelPayload>(kind);
}

class GuiMessage {
public:
  // No message: kind None, no window.
  GuiMessage() = default;

  // A message of the kind for the window, with that kind's payload.
  template <GuiMessageKind Kind>
  static GuiMessage make(NativeWindowId window, typename GuiPayloadOf<Kind>::type payload = {}) {
    return GuiMessage(window, Kind, GuiPayload(std::move(payload)));
  }

  NativeWindowId window() const { return window_; }
  GuiMessageKind kind() const { return kind_; }

  // The payload of a message whose kind carries it. Asking a message for
  // another kind's payload is a fault: it answers an empty payload.
  template <class Payload> const Payload &payload() const {
    static_assert(std::is_constructible_v<GuiPayload, Payload>, "a payload of GuiMessages.h");
    if (const Payload *held = std::get_if<Payload>(&payload_)) return *held;
    static const Payload empty{};
    return empty;
  }
  // Whether the message carries a payload of that type.
  template <class Payload> bool carries() const { return std::holds_alternative<Payload>(payload_); }

private:
  GuiMessage(NativeWindowId window, GuiMessageKind kind, GuiPayload payload)
      : window_(window), kind_(kind), payload_(std::move(payload)) {}

  NativeWindowId window_ = 0;
  GuiMessageKind kind_ = GuiMessageKind::None;
  GuiPayload payload_;
};

} // namespace zolv::runtime::gui::windows
