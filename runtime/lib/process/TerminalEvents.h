// Terminal input bytes as the event texts of zolv.gui.terminal.Terminal:
// key names ("UP", "SHIFT_TAB", "F5", "QUIT", ...), typed characters as
// their UTF-8 text, and mouse texts "MOUSE:" code ":" X ":" Y ":" M or m
// from the terminal's SGR mouse reports (1006). The queue keeps events in
// order; a hover move replaces a hover move queued right before it.
#pragma once

#include <deque>
#include <string>
#include <string_view>

namespace zolv::runtime {

class TerminalEventQueue {
public:
  // An empty text is dropped.
  void push(std::string text);
  // The oldest event, or false when there is none.
  bool popInto(std::string &text);
  bool empty() const { return events_.empty(); }
  void clear() { events_.clear(); }

private:
  std::deque<std::string> events_;
};

// Decodes the bytes read so far: complete keys, characters and mouse
// reports go to the queue and leave `pending`; an unfinished sequence stays.
// A lone ESC at the end stays too unless `atEnd` says no more bytes came in
// time, when it is the key "ESC".
void decodeTerminalInput(std::string &pending, bool atEnd, TerminalEventQueue &queue);

} // namespace zolv::runtime
