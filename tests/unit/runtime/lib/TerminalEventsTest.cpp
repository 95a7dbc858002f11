// Terminal input bytes decoded into the event texts of the Terminal class:
// keys, characters, mouse reports, unfinished sequences, and the queue's
// folding of hover moves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/lib/process/TerminalEvents.h"

namespace zolv::runtime {
namespace {

std::vector<std::string> decoded(std::string bytes, bool atEnd = true) {
  TerminalEventQueue queue;
  decodeTerminalInput(bytes, atEnd, queue);
  std::vector<std::string> events;
  for (std::string event; queue.popInto(event);) events.push_back(event);
  if (!bytes.empty()) events.push_back("pending:" + bytes);
  return events;
}

using Events = std::vector<std::string>;

TEST(TerminalEvents, KeysCharactersAndMouse) {
  struct Case {
    std::string bytes;
    Events events;
  };
  const Case cases[] = {
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {"UP", "DOWN", "RIGHT", "LEFT"}},
      {"\x1bOA\x1bOH\x1bOF", {"UP", "HOME", "END"}},
      {"\x1b[1;2A\x1b[1;2D\x1b[1;2H\x1b[1;2F\x1b[Z", {"SHIFT_UP", "SHIFT_LEFT", "SHIFT_HOME", "SHIFT_END", "SHIFT_TAB"}},
      {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~\x1b[1~\x1b[4~", {"INSERT", "DELETE", "PGUP", "PGDOWN", "HOME", "END"}},
      {"\x1bOP\x1bOS\x1b[15~\x1b[24~", {"F1", "F4", "F5", "F12"}},
      {std::string("\x03\x13\x7f\x08\t\r\n", 7), {"QUIT", "CTRL_S", "BACKSPACE", "BACKSPACE", "TAB", "ENTER", "ENTER"}},
      {"\x1b[99;5u\x1b[99;6u", {"QUIT", "SHIFT_CTRL_C"}},
      {"a\xC3\xA9\xF0\x9F\x98\x80 ", {"a", "\xC3\xA9", "\xF0\x9F\x98\x80", " "}},
      // A broken character is its bytes alone: the key after it is a key of its own.
      {"\xC3" "a\xE2\x82" "b", {"\xC3", "a", "\xE2\x82", "b"}},
      {"\xC0\xAF\xFF", {"\xC0", "\xAF", "\xFF"}},
      {"\x1b[<0;5;3M\x1b[<0;5;3m", {"MOUSE:0:4:2:M", "MOUSE:0:4:2:m"}},
      {"\x1b[<2;1;1M\x1b[<32;10;4M\x1b[<64;1;1M\x1b[<65;1;1M", {"MOUSE:2:0:0:M", "MOUSE:32:9:3:M", "MOUSE:64:0:0:M", "MOUSE:65:0:0:M"}},
      {"\x1b[<20;3;3M", {"MOUSE:0:2:2:M"}},  // Ctrl and Shift held: the button alone
      // Hover moves fold into the last one.
      {"\x1b[<35;1;1M\x1b[<35;2;1M\x1b[<35;3;1Mx\x1b[<35;4;1M", {"MOUSE:35:2:0:M", "x", "MOUSE:35:3:0:M"}},
      {"\x1b", {"ESC"}},
      {"\x1bx", {"ESC", "x"}},
  };
  for (const Case &row : cases) {
    SCOPED_TRACE(::testing::PrintToString(row.bytes));
    EXPECT_EQ(decoded(row.bytes), row.events);
  }
}

TEST(TerminalEvents, UnfinishedInputWaits) {
  EXPECT_EQ(decoded("\x1b", false), (Events{"pending:\x1b"}));
  EXPECT_EQ(decoded("a\x1b[1;", false), (Events{"a", "pending:\x1b[1;"}));
  EXPECT_EQ(decoded("\xC3", false), (Events{"pending:\xC3"}));
  EXPECT_EQ(decoded("\xF0\x9F\x98", false), (Events{"pending:\xF0\x9F\x98"}));
  EXPECT_EQ(decoded("\xED\xA0", false), (Events{"\xED", "\xA0"}));  // a surrogate never completes
  EXPECT_EQ(decoded("\x1b[<0;1", false), (Events{"pending:\x1b[<0;1"}));
  // The rest arrives: one event.
  TerminalEventQueue queue;
  std::string pending = "\x1b[";
  decodeTerminalInput(pending, false, queue);
  pending += "B";
  decodeTerminalInput(pending, false, queue);
  std::string event;
  ASSERT_TRUE(queue.popInto(event));
  EXPECT_EQ(event, "DOWN");
  EXPECT_TRUE(pending.empty());
}

} // namespace
} // namespace zolv::runtime
