// The window messages: every kind of the table with its number, its name
// and the payload it carries, a payload asked of a message of another kind,
// the classes of input the loops test, and the message each X event becomes
// in the event pump.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/display/NativeWindows.h"
#include "runtime/lib/gui/GuiEventPump.h"
#include "runtime/lib/gui/GuiKeyCodes.h"
#include "runtime/lib/gui/GuiMessages.h"

namespace zolv::runtime::gui::windows {
namespace {

using platform::display::DisplayEvent;
using platform::display::DisplayEventKind;
using Kind = GuiMessageKind;

// Only the code and the text are set; the modifiers keep their defaults.
KeyPayload keyPayload(std::uint32_t code, std::string text = std::string()) {
  KeyPayload key;
  key.wParam = code;
  key.text = std::move(text);
  return key;
}

// The payload type of a kind, as its index in GuiPayload.
template <class Payload> constexpr std::size_t payloadIndex() {
  // Building a GuiPayload from a Payload selects that alternative, so the tests name types and not
  // positions. The indexes follow by themselves if the alternatives are reordered.
  return GuiPayload(Payload{}).index();
}

// One line of the kinds' table in a form a loop can check. The payload type is kept as an index
// because a type cannot be stored in a field.
struct KindRow {
  Kind kind;
  std::uint32_t number;
  const char *name;
  std::size_t payload;
  // Worked out while the row is built, since make and carries need the kind and the payload as
  // template arguments, which a loop over rows no longer has.
  bool madeWithItsPayload;
};

std::vector<KindRow> kindRows() {
  std::vector<KindRow> rows;
// The included table expands this macro once for each kind, so the macro has to be defined before
// the include. #K turns the kind's identifier into the expected name. A kind added to the table is
// covered by the tests below without a change here.
#define ZOLV_GUI_MESSAGE(K, Number, Payload)                                                                      \
  rows.push_back({Kind::K, Number, #K, payloadIndex<Payload>(),                                                   \
                  GuiMessage::make<Kind::K>(7).carries<Payload>() && GuiMessage::make<Kind::K>(7).kind() == Kind::K});
#include "runtime/lib/gui/GuiMessageKinds.def"
  return rows;
}

TEST(GuiMessages, EveryKindHasItsNumberItsNameAndItsPayload) {
  // The sets find duplicates: insert reports false in its second member when the number or name
  // was already there.
  std::set<std::uint32_t> numbers;
  std::set<std::string> names;
  const std::vector<KindRow> rows = kindRows();
  // With an empty table the loop would check nothing and the test would still pass.
  ASSERT_FALSE(rows.empty());
  for (const KindRow &row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(static_cast<std::uint32_t>(row.kind), row.number);
    EXPECT_NE(row.number, 0u);  // 0 is None
    EXPECT_TRUE(numbers.insert(row.number).second) << "two kinds numbered " << row.number;
    EXPECT_TRUE(names.insert(row.name).second);
    EXPECT_STREQ(guiMessageKindName(row.kind), row.name);
    EXPECT_TRUE(row.madeWithItsPayload);
  }
  EXPECT_STREQ(guiMessageKindName(Kind::None), "None");
  // A number outside the table gives an empty string and not null, so the name can be streamed or
  // compared directly. None is not such a number and has a name of its own.
  EXPECT_STREQ(guiMessageKindName(static_cast<Kind>(0x7777)), "");
}

TEST(GuiMessages, AMessageCarriesThePayloadOfItsKind) {
  struct Case {
    GuiMessage message;
    Kind kind;
    std::size_t payload;
  };
  // The cases cover each payload type once. Some pass the payload's fields in braces, some a
  // finished payload, and Repaint passes none because its kind carries nothing.
  const Case cases[] = {
      {GuiMessage::make<Kind::Size>(1, {SizeChange::Maximized, 640, 480}), Kind::Size, payloadIndex<SizePayload>()},
      {GuiMessage::make<Kind::KeyDown>(1, keyPayload(keys::Tab)), Kind::KeyDown, payloadIndex<KeyPayload>()},
      {GuiMessage::make<Kind::Char>(1, {0x263A, InputModifiers{}}), Kind::Char, payloadIndex<CharPayload>()},
      {GuiMessage::make<Kind::Timer>(1, {0x5A43}), Kind::Timer, payloadIndex<TimerPayload>()},
      {GuiMessage::make<Kind::MouseWheel>(1, {0, 0, -120, InputModifiers{}}), Kind::MouseWheel,
       payloadIndex<WheelPayload>()},
      {GuiMessage::make<Kind::RightButtonUp>(1, PointerPayload{}), Kind::RightButtonUp,
       payloadIndex<PointerPayload>()},
      {GuiMessage::make<Kind::Repaint>(1), Kind::Repaint, payloadIndex<NoPayload>()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(guiMessageKindName(c.kind));
    EXPECT_EQ(c.message.kind(), c.kind);
    EXPECT_EQ(c.message.window(), 1u);
    // carries takes its type as a template argument, so the payload is found by asking for one
    // type after the other. TimerPayload comes last and is the answer when none of the others
    // matched.
    const std::size_t carried = c.message.carries<NoPayload>()        ? payloadIndex<NoPayload>()
                                : c.message.carries<SizePayload>()    ? payloadIndex<SizePayload>()
                                : c.message.carries<PointerPayload>() ? payloadIndex<PointerPayload>()
                                : c.message.carries<WheelPayload>()   ? payloadIndex<WheelPayload>()
                                : c.message.carries<KeyPayload>()     ? payloadIndex<KeyPayload>()
                                : c.message.carries<CharPayload>()    ? payloadIndex<CharPayload>()
                                                                      : payloadIndex<TimerPayload>();
    EXPECT_EQ(carried, c.payload);
  }
  const GuiMessage size = GuiMessage::make<Kind::Size>(1, {SizeChange::Maximized, 640, 480});
  EXPECT_EQ(size.payload<SizePayload>().wParam, SizeChange::Maximized);
  EXPECT_EQ(size.payload<SizePayload>().width, 640);
  EXPECT_EQ(size.payload<SizePayload>().height, 480);
  // A default message is None with an empty payload, the same result the event pump gives for an
  // event that says nothing.
  EXPECT_EQ(GuiMessage().kind(), Kind::None);
  EXPECT_TRUE(GuiMessage().carries<NoPayload>());
}

TEST(GuiMessages, AnotherKindsPayloadReadsEmpty) {
  const GuiMessage key = GuiMessage::make<Kind::KeyDown>(1, keyPayload(keys::Enter, "\r"));
  EXPECT_FALSE(key.carries<PointerPayload>());
  // Asking for a payload the message does not carry gives that type's defaults instead of failing.
  // The defaults differ: a pointer position reads 0, but a size reads -1, which stands for "no
  // size given" and cannot be taken for an empty window.
  EXPECT_EQ(key.payload<PointerPayload>().x, 0);
  EXPECT_EQ(key.payload<PointerPayload>().button, 0u);
  EXPECT_EQ(key.payload<SizePayload>().width, -1);
  EXPECT_EQ(key.payload<CharPayload>().wParam, 0u);
  // Its own payload is untouched.
  EXPECT_EQ(key.payload<KeyPayload>().wParam, keys::Enter);
  EXPECT_EQ(key.payload<KeyPayload>().text, "\r");
}

TEST(GuiMessages, InputClassesFollowThePayloads) {
  for (const KindRow &row : kindRows()) {
    SCOPED_TRACE(row.name);
    // The key kinds are listed by hand because they do not share a payload: Char carries a
    // CharPayload. Inside this loop the name keys hides the namespace of key codes.
    const bool keys = row.kind == Kind::KeyDown || row.kind == Kind::KeyUp || row.kind == Kind::Char;
    EXPECT_EQ(isKeyInput(row.kind), keys);
    // Pointer input is defined by the payload. A new kind with a pointer or wheel payload fails
    // here until isPointerInput accepts it as well.
    const bool pointer = row.payload == payloadIndex<PointerPayload>() || row.payload == payloadIndex<WheelPayload>();
    EXPECT_EQ(isPointerInput(row.kind), pointer);
  }
  EXPECT_TRUE(isPointerInput(Kind::MiddleButtonDoubleClick));
  // Leaving the window and losing the capture concern the pointer but carry no position, so they
  // are not pointer input.
  EXPECT_FALSE(isPointerInput(Kind::MouseLeave));
  EXPECT_FALSE(isPointerInput(Kind::CaptureChanged));
  EXPECT_FALSE(isKeyInput(Kind::None));
  EXPECT_FALSE(isPointerInput(Kind::None));
}

// The pump remembers the last press between calls, so the tests that press buttons use window
// numbers of their own, 0x52 and 0x53.
DisplayEvent eventOf(DisplayEventKind kind, platform::display::NativeWindowId window = 0x51) {
  DisplayEvent event;
  event.kind = kind;
  event.window = window;
  return event;
}

TEST(GuiEventPump, SizesAndTheWindowManagersStates) {
  DisplayEvent configured = eventOf(DisplayEventKind::Configured);
  configured.width = 1024;
  // A size too large for 16 bits is cut to the largest value, 65535, and does not wrap. Pointer
  // positions behave differently: there 70000 becomes 4464.
  configured.height = 70000;  // kept to a word
  GuiMessage size = messageOfDisplayEvent(configured);
  ASSERT_EQ(size.kind(), Kind::Size);
  EXPECT_EQ(size.window(), 0x51u);
  // A configure event reports the size alone. ContentOnly keeps it from touching the maximised
  // state, which has events of its own.
  EXPECT_EQ(size.payload<SizePayload>().wParam, SizeChange::ContentOnly);
  EXPECT_EQ(size.payload<SizePayload>().width, 1024);
  EXPECT_EQ(size.payload<SizePayload>().height, 0xFFFF);

  struct Case {
    bool minimized, maximized;
    SizeChange change;
  };
  // Minimised wins when both flags are set, and Restored is what remains when neither is.
  for (const Case &c : {Case{true, false, SizeChange::Minimized}, Case{true, true, SizeChange::Minimized},
                        Case{false, true, SizeChange::Maximized}, Case{false, false, SizeChange::Restored}}) {
    DisplayEvent changed = eventOf(DisplayEventKind::StateChanged);
    changed.minimized = c.minimized;
    changed.maximized = c.maximized;
    const GuiMessage state = messageOfDisplayEvent(changed);
    ASSERT_EQ(state.kind(), Kind::Size);
    EXPECT_EQ(state.payload<SizePayload>().wParam, c.change);
    // The state change carries no size, and -1 tells applySizeMessage to leave the stored size
    // alone.
    EXPECT_EQ(state.payload<SizePayload>().width, -1);
    EXPECT_EQ(state.payload<SizePayload>().height, -1);
  }
}

TEST(GuiEventPump, TheWindowsLifeAndFocus) {
  // These events become messages without a payload. An event with no meaning for the window
  // becomes None and not an error.
  const struct {
    DisplayEventKind event;
    Kind kind;
  } cases[] = {
      {DisplayEventKind::Destroyed, Kind::Destroy},     {DisplayEventKind::Exposed, Kind::Paint},
      {DisplayEventKind::CloseRequested, Kind::Close},  {DisplayEventKind::FocusGained, Kind::SetFocus},
      {DisplayEventKind::FocusLost, Kind::KillFocus},   {DisplayEventKind::NoEvent, Kind::None},
      {DisplayEventKind::OtherEvent, Kind::None},
  };
  for (const auto &c : cases) {
    const GuiMessage message = messageOfDisplayEvent(eventOf(c.event));
    EXPECT_EQ(message.kind(), c.kind) << guiMessageKindName(c.kind);
    EXPECT_TRUE(message.carries<NoPayload>());
  }
}

TEST(GuiEventPump, ButtonsWheelsAndMoves) {
  // Presses far apart in time: no double clicks.
  std::uint64_t time = 1'000'000;
  // The time is captured by reference and moves on 10,000 ms with each call, so no two presses
  // pair up as a double click. After a call it still equals the time of the event just sent, which
  // the check of pointer.time uses.
  const auto button = [&time](DisplayEventKind kind, std::uint32_t number) {
    DisplayEvent event = eventOf(kind, 0x52);
    event.button = number;
    // The position is read as a signed 16-bit word. -5 keeps its sign, as a pointer left of the
    // window needs, while 70000 wraps to 4464.
    event.x = -5;
    event.y = 70000;  // a word: 70000 - 65536
    event.rootX = 300;
    event.rootY = 400;
    event.modifiers = 1u << 2;  // Control
    event.time = time += 10'000;
    return messageOfDisplayEvent(event);
  };
  const struct {
    DisplayEventKind event;
    std::uint32_t button;
    Kind kind;
  } presses[] = {
      {DisplayEventKind::ButtonPressed, 1, Kind::LeftButtonDown},
      {DisplayEventKind::ButtonReleased, 1, Kind::LeftButtonUp},
      {DisplayEventKind::ButtonPressed, 2, Kind::MiddleButtonDown},
      {DisplayEventKind::ButtonReleased, 2, Kind::MiddleButtonUp},
      {DisplayEventKind::ButtonPressed, 3, Kind::RightButtonDown},
      {DisplayEventKind::ButtonReleased, 3, Kind::RightButtonUp},
      {DisplayEventKind::ButtonPressed, 8, Kind::None},
      {DisplayEventKind::ButtonReleased, 4, Kind::None},  // a wheel's release says nothing
  };
  for (const auto &c : presses) {
    SCOPED_TRACE(guiMessageKindName(c.kind));
    const GuiMessage message = button(c.event, c.button);
    ASSERT_EQ(message.kind(), c.kind);
    // A None message has no pointer payload, so reading on would only compare defaults.
    if (c.kind == Kind::None) continue;
    const PointerPayload &pointer = message.payload<PointerPayload>();
    EXPECT_EQ(pointer.x, -5);
    EXPECT_EQ(pointer.y, 70000 - 65536);
    EXPECT_EQ(pointer.rootX, 300);
    EXPECT_EQ(pointer.rootY, 400);
    EXPECT_EQ(pointer.button, c.button);
    EXPECT_TRUE(pointer.modifiers.ctrl);
    EXPECT_FALSE(pointer.modifiers.alt);
    EXPECT_EQ(pointer.time, time);
  }

  // X reports wheels as buttons: 4 and 5 scroll vertically, 6 and 7 horizontally. The signs are
  // not parallel: the lower number is positive for the vertical wheel but negative for the
  // horizontal one.
  const struct {
    std::uint32_t button;
    Kind kind;
    std::int32_t delta;
  } wheels[] = {{4, Kind::MouseWheel, WheelDelta},
                {5, Kind::MouseWheel, -WheelDelta},
                {6, Kind::MouseHorizontalWheel, -WheelDelta},
                {7, Kind::MouseHorizontalWheel, WheelDelta}};
  for (const auto &c : wheels) {
    // Only the press makes a wheel message. The release was shown above to give None for button 4,
    // so one notch is not counted twice.
    const GuiMessage message = button(DisplayEventKind::ButtonPressed, c.button);
    ASSERT_EQ(message.kind(), c.kind) << c.button;
    EXPECT_EQ(message.payload<WheelPayload>().delta, c.delta) << c.button;
    EXPECT_EQ(message.payload<WheelPayload>().x, -5);
    EXPECT_TRUE(message.payload<WheelPayload>().modifiers.ctrl);
  }

  DisplayEvent moved = eventOf(DisplayEventKind::PointerMoved);
  moved.x = 12;
  moved.y = 34;
  const GuiMessage move = messageOfDisplayEvent(moved);
  ASSERT_EQ(move.kind(), Kind::MouseMove);
  EXPECT_EQ(move.payload<PointerPayload>().x, 12);
  EXPECT_EQ(move.payload<PointerPayload>().y, 34);

  DisplayEvent left = eventOf(DisplayEventKind::PointerLeft);
  EXPECT_EQ(messageOfDisplayEvent(left).kind(), Kind::MouseLeave);
  // The server also sends a leave event when a grab starts, although the pointer has not moved
  // out. The crossing mode tells the two apart, and a grab is reported as a lost capture.
  left.crossingMode = 1;  // a grab began
  EXPECT_EQ(messageOfDisplayEvent(left).kind(), Kind::CaptureChanged);
}

TEST(GuiEventPump, ASecondPressCloseByIsADoubleClickAndTheThirdASinglePress) {
  // Returns only the kind, since the kind alone tells a double click from a single press. The
  // calls below depend on their order, as each is judged against the press before it.
  const auto press = [](std::uint64_t time, std::int32_t x, std::uint32_t button = 1) {
    DisplayEvent event = eventOf(DisplayEventKind::ButtonPressed, 0x53);
    event.button = button;
    event.x = x;
    event.y = 10;
    event.time = time;
    return messageOfDisplayEvent(event).kind();
  };
  EXPECT_EQ(press(5'000'000, 10), Kind::LeftButtonDown);
  // 400 ms after the first press and 4 px away still pairs up.
  EXPECT_EQ(press(5'000'400, 14), Kind::LeftButtonDoubleClick);
  // Only 100 ms later at the same place, yet a single press: a double click uses up the pair, and
  // the next press starts a new one.
  EXPECT_EQ(press(5'000'500, 14), Kind::LeftButtonDown);
  EXPECT_EQ(press(5'001'100, 14), Kind::LeftButtonDown);  // 600 ms later
  // Soon enough after the last press, at 100 ms, so the distance alone prevents the pair.
  EXPECT_EQ(press(5'001'200, 19), Kind::LeftButtonDown);  // 5 px away
  // Same place and 100 ms later, but another button: the pair must be made with one button, and
  // this press opens a pair for button 3.
  EXPECT_EQ(press(5'001'300, 19, 3), Kind::RightButtonDown);
  EXPECT_EQ(press(5'001'400, 19, 3), Kind::RightButtonDoubleClick);
  EXPECT_EQ(press(6'000'000, 19, 2), Kind::MiddleButtonDown);
  EXPECT_EQ(press(6'000'100, 19, 2), Kind::MiddleButtonDoubleClick);
}

TEST(GuiEventPump, KeysCarryTheirCodeTextAndModifiers) {
  DisplayEvent pressed = eventOf(DisplayEventKind::KeyPressed);
  // The keysym is the lower case letter, but the code is that of the capital, 65. The code names
  // the key, and the text says what was typed.
  pressed.keysym = 'a';
  pressed.keyText = "A";
  pressed.typedText = "A";
  pressed.modifiers = 1u << 0;  // Shift
  const GuiMessage down = messageOfDisplayEvent(pressed);
  ASSERT_EQ(down.kind(), Kind::KeyDown);
  EXPECT_EQ(down.payload<KeyPayload>().wParam, static_cast<std::uint32_t>('A'));
  EXPECT_EQ(down.payload<KeyPayload>().text, "A");
  EXPECT_TRUE(down.payload<KeyPayload>().modifiers.shift);

  // A copy of the press, so Shift is still set. Escape is recognised by its keysym alone, with the
  // key's text cleared.
  DisplayEvent released = pressed;
  released.kind = DisplayEventKind::KeyReleased;
  released.keysym = 0xFF1B;  // Escape
  released.keyText.clear();
  EXPECT_EQ(messageOfDisplayEvent(released).kind(), Kind::KeyUp);
  EXPECT_EQ(messageOfDisplayEvent(released).payload<KeyPayload>().wParam, keys::Escape);

  // A key no keyboard map names that types nothing says nothing.
  DisplayEvent unnamed = eventOf(DisplayEventKind::KeyPressed);
  EXPECT_EQ(messageOfDisplayEvent(unnamed).kind(), Kind::None);
  // The two bytes are one UTF-8 character. Typed text is enough for a key message even when the
  // keysym is unknown, so composed input is not lost.
  unnamed.typedText = "\xC3\xA9";
  EXPECT_EQ(messageOfDisplayEvent(unnamed).kind(), Kind::KeyDown);
}

} // namespace
} // namespace zolv::runtime::gui::windows
