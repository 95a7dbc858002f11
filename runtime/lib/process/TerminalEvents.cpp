#include "runtime/lib/process/TerminalEvents.h"

#include "compiler/base/Utf8.h"

#include <array>
#include <cstdint>

namespace zolv::runtime {

namespace terminal_events_detail {

constexpr char kEscape = '\x1b';

bool startsHover(const std::string &text) { return text.size() > 8 && text.compare(0, 9, "MOUSE:35:") == 0; }

// The name of a CSI sequence's final byte with its parameters, or "".
std::string csiKeyName(std::string_view parameters, char final) {
  // The modifier of "1;2A" style keys: 2 is Shift.
  std::string_view first = parameters;
  int modifier = 1;
  if (const std::size_t semicolon = parameters.find(';'); semicolon != std::string_view::npos) {
    first = parameters.substr(0, semicolon);
    modifier = 0;
    for (const char c : parameters.substr(semicolon + 1)) {
      if (c < '0' || c > '9') break;
      modifier = modifier * 10 + (c - '0');
    }
  }
  const bool shift = modifier == 2 || modifier == 4 || modifier == 6 || modifier == 8;
  auto shifted = [&](const char *name, const char *withShift) { return std::string(shift ? withShift : name); };
  switch (final) {
  case 'A': return shifted("UP", "SHIFT_UP");
  case 'B': return shifted("DOWN", "SHIFT_DOWN");
  case 'C': return shifted("RIGHT", "SHIFT_RIGHT");
  case 'D': return shifted("LEFT", "SHIFT_LEFT");
  case 'H': return shifted("HOME", "SHIFT_HOME");
  case 'F': return shifted("END", "SHIFT_END");
  case 'Z': return "SHIFT_TAB";
  case 'P': return "F1";
  case 'Q': return "F2";
  case 'R': return "F3";
  case 'S': return "F4";
  case 'u': {
    // A key reported with its code and modifiers: Ctrl+C, Shift+Ctrl+C, Ctrl+S.
    int code = 0;
    for (const char c : first) code = code * 10 + (c - '0');
    const bool ctrl = modifier >= 5 && modifier <= 8;
    if (ctrl && (code == 'c' || code == 'C')) return shift ? "SHIFT_CTRL_C" : "QUIT";
    if (ctrl && (code == 's' || code == 'S')) return "CTRL_S";
    return "";
  }
  case '~': {
    int code = 0;
    for (const char c : first) code = code * 10 + (c - '0');
    switch (code) {
    case 1:
    case 7: return shifted("HOME", "SHIFT_HOME");
    case 4:
    case 8: return shifted("END", "SHIFT_END");
    case 2: return "INSERT";
    case 3: return "DELETE";
    case 5: return "PGUP";
    case 6: return "PGDOWN";
    case 11: return "F1";
    case 12: return "F2";
    case 13: return "F3";
    case 14: return "F4";
    case 15: return "F5";
    case 17: return "F6";
    case 18: return "F7";
    case 19: return "F8";
    case 20: return "F9";
    case 21: return "F10";
    case 23: return "F11";
    case 24: return "F12";
    default: return "";
    }
  }
  default: return "";
  }
}

// "MOUSE:" code ":" X ":" Y ":" M|m from an SGR report "<b;x;y" and its final.
std::string sgrMouseText(std::string_view parameters, char final) {
  std::array<long, 3> values{0, 0, 0};
  std::size_t index = 0;
  for (const char c : parameters.substr(1)) {
    if (c == ';') {
      if (++index >= values.size()) return "";
    } else if (c >= '0' && c <= '9') {
      values[index] = values[index] * 10 + (c - '0');
      if (values[index] > 1000000) return "";
    } else {
      return "";
    }
  }
  if (index != 2) return "";
  const long code = values[0] & ~(4L | 8L | 16L);  // Shift, Meta and Ctrl are not part of the code
  const long x = values[1] > 0 ? values[1] - 1 : 0;
  const long y = values[2] > 0 ? values[2] - 1 : 0;
  return "MOUSE:" + std::to_string(code) + ":" + std::to_string(x) + ":" + std::to_string(y) + ":" +
         (final == 'M' ? "M" : "m");
}

// The event of one byte that starts no sequence.
std::string singleByteEvent(unsigned char byte) {
  switch (byte) {
  case 3: return "QUIT";
  case 19: return "CTRL_S";
  case 8:
  case 127: return "BACKSPACE";
  case 9: return "TAB";
  case 10:
  case 13: return "ENTER";
  case 0: return "";
  default: return std::string(1, static_cast<char>(byte));
  }
}

} // namespace terminal_events_detail

namespace ted = terminal_events_detail;

void TerminalEventQueue::push(std::string text) {
  if (text.empty()) return;
  if (ted::startsHover(text) && !events_.empty() && ted::startsHover(events_.back())) {
    events_.back() = std::move(text);
    return;
  }
  events_.push_back(std::move(text));
}

bool TerminalEventQueue::popInto(std::string &text) {
  if (events_.empty()) return false;
  text = std::move(events_.front());
  events_.pop_front();
  return true;
}

void decodeTerminalInput(std::string &pending, bool atEnd, TerminalEventQueue &queue) {
  std::size_t at = 0;
  while (at < pending.size()) {
    const auto byte = static_cast<unsigned char>(pending[at]);
    if (byte == ted::kEscape) {
      if (at + 1 >= pending.size()) {
        if (!atEnd) break;  // maybe the start of a sequence still on its way
        queue.push("ESC");
        ++at;
        continue;
      }
      const char kind = pending[at + 1];
      if (kind == '[' || kind == 'O') {
        // CSI: parameter and intermediate bytes (0x20 to 0x3F), then one
        // final byte (0x40 to 0x7E); SS3: one final byte.
        std::size_t end = at + 2;
        if (kind == '[') {
          while (end < pending.size() && pending[end] >= 0x20 && pending[end] <= 0x3F) ++end;
        }
        if (end >= pending.size()) {
          if (!atEnd && end - at < 64) break;  // unfinished
          queue.push("ESC");
          ++at;
          continue;
        }
        const char final = pending[end];
        if (final < 0x40 || final > 0x7E) {
          queue.push("ESC");
          ++at;
          continue;
        }
        const std::string_view parameters(pending.data() + at + 2, end - at - 2);
        if (kind == '[' && !parameters.empty() && parameters.front() == '<' && (final == 'M' || final == 'm')) {
          queue.push(ted::sgrMouseText(parameters, final));
        } else {
          queue.push(ted::csiKeyName(parameters, final));
        }
        at = end + 1;
        continue;
      }
      // ESC followed by anything else: the key ESC, then that byte on its own.
      queue.push("ESC");
      ++at;
      continue;
    }
    if (byte >= 0x80) {
      // A character whole, or the bytes of one that is not well formed.
      const utf8::Character character = utf8::decodeAt(pending, at);
      const bool cutByEnd = !character.wellFormed && at + character.length == pending.size() &&
                            utf8::sequenceLength(byte) > character.length;
      if (cutByEnd && !atEnd) break;  // the rest of the character is on its way
      queue.push(pending.substr(at, character.length));
      at += character.length;
      continue;
    }
    queue.push(ted::singleByteEvent(byte));
    ++at;
  }
  pending.erase(0, at);
}

} // namespace zolv::runtime
