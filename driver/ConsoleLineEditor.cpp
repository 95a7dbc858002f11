/*
 * Edits one line of input on a terminal, key by key. readConsoleLine reads a byte, decodeKey
 * completes it to a key or a whole character, and the switch changes the buffer and cursor before
 * redrawConsoleLine paints the line afresh. The buffer holds one UTF-8 character per element, so
 * the cursor counts characters and stays between 0 and the buffer's size. The history belongs to
 * the caller and grows by each non-empty line entered.
 */
#include "driver/ConsoleLineEditor.h"

#include "compiler/base/Utf8.h"
#include "driver/ReplHighlight.h"
#include "platform/Terminal.h"
#include "repl/ReplUpdateCheck.h"

#include <algorithm>
#include <iostream>

namespace zolv {

namespace {

// What one key press does.
enum class EditorKey { None, Enter, EndOfInput, Interrupt, Backspace, Tab, Left, Right, Home, End, Delete, Up, Down, Text };

// The time the rest of an escape sequence or of a UTF-8 character may take.
constexpr int sequenceByteWaitMilliseconds = 50;
// The longest wait for a key while an update check is pending, so that its result can appear even
// when nothing is typed.
constexpr int updateCheckPollMilliseconds = 100;

// A timeout and the end of input both count as no byte, so a lone ESC key is given up after the
// short wait instead of holding up the editor.
bool readSequenceByte(unsigned char &byte) {
  return platform::readTerminalByte(sequenceByteWaitMilliseconds, byte) == platform::TerminalReadResult::Byte;
}

// After ESC: "[" parameters and a final byte, or "O" and one byte. Anything
// not in the table is read whole and ignored.
EditorKey decodeEscapeSequence() {
  unsigned char introducer = 0;
  if (!readSequenceByte(introducer)) return EditorKey::None;
  unsigned char final = 0;
  if (introducer == 'O') {
    if (!readSequenceByte(final)) return EditorKey::None;
    if (final == 'H') return EditorKey::Home;
    if (final == 'F') return EditorKey::End;
    return EditorKey::None;
  }
  if (introducer != '[') return EditorKey::None;
  std::string parameters;
  for (;;) {
    if (!readSequenceByte(final)) return EditorKey::None;
    // Bytes from 0x40 to 0x7E end the sequence and earlier ones are parameters. In ESC [ 3 ~ the
    // "3" (0x33) is collected and "~" (0x7E) ends it, giving Delete. ESC [ 1 ; 5 C is read to its
    // end and ignored, so none of it lands in the line as text.
    if (final >= 0x40 && final <= 0x7E) break;
    parameters += static_cast<char>(final);
  }
  if (parameters.empty()) {
    switch (final) {
    case 'A': return EditorKey::Up;
    case 'B': return EditorKey::Down;
    case 'C': return EditorKey::Right;
    case 'D': return EditorKey::Left;
    case 'H': return EditorKey::Home;
    case 'F': return EditorKey::End;
    default: return EditorKey::None;
    }
  }
  if (final == '~') {
    if (parameters == "1") return EditorKey::Home;
    if (parameters == "4") return EditorKey::End;
    if (parameters == "3") return EditorKey::Delete;
  }
  return EditorKey::None;
}

// The key of a first byte; a UTF-8 lead byte brings the rest of its
// character into `text`.
EditorKey decodeKey(unsigned char byte, std::string &text) {
  switch (byte) {
  case 0x0D:
  case 0x0A: return EditorKey::Enter;
  case 0x04:
  case 0x1A: return EditorKey::EndOfInput;
  case 0x03: return EditorKey::Interrupt;
  case 0x7F:
  case 0x08: return EditorKey::Backspace;
  case 0x09: return EditorKey::Tab;
  case 0x1B: return decodeEscapeSequence();
  default: break;
  }
  // Control bytes without a key of their own are dropped here, before they could enter the text.
  if (byte < 0x20) return EditorKey::None;
  text.assign(1, static_cast<char>(byte));
  // The minimum of 1 keeps the byte already read as a character whatever length is announced. If
  // the remaining bytes do not come in time, the loop stops and the incomplete character is still
  // returned as text.
  const std::size_t length = std::max<std::size_t>(1, utf8::announcedLength(byte));
  while (text.size() < length) {
    unsigned char next = 0;
    if (!readSequenceByte(next)) break;
    text += static_cast<char>(next);
  }
  return EditorKey::Text;
}

std::string joined(const std::vector<std::string> &buffer) {
  std::string text;
  for (const std::string &character : buffer) text += character;
  return text;
}

} // namespace

// The line is painted over the old one, and "\033[K" clears what a longer earlier line left
// behind. The cursor then moves right from column 0: a plain prompt of 2 characters and a cursor
// of 3 give "\033[5C". The plain prompt is measured because the colour codes of the other take up
// no columns.
void redrawConsoleLine(const std::string &colouredPrompt, const std::string &plainPrompt,
                       const std::vector<std::string> &buffer, std::size_t cursor) {
  std::cout << '\r' << colouredPrompt << highlightReplLine(joined(buffer)) << "\033[K" << '\r';
  const std::size_t column = plainPrompt.size() + cursor;
  // Terminals treat a move by 0 as a move by 1, so column 0 must send nothing.
  if (column > 0) std::cout << "\033[" << column << 'C';
  std::cout.flush();
}

// Returns false when there is no terminal or the input has ended, and true for an entered or
// interrupted line. updateCheck may be null, which turns polling off.
bool readConsoleLine(const std::string &colouredPrompt, const std::string &plainPrompt,
                     std::vector<std::string> &history, std::string &line, runtime::ReplUpdateCheck *updateCheck) {
  // Raw mode for this call only.
  if (!platform::isStandardInputTerminal()) return false;
  platform::RawTerminalMode rawMode;
  std::vector<std::string> buffer;
  std::size_t cursor = 0;
  // An index equal to the history's size stands for the new line being typed; smaller values name
  // a recalled entry.
  std::size_t historyIndex = history.size();
  std::string savedLine;
  const auto redraw = [&] { redrawConsoleLine(colouredPrompt, plainPrompt, buffer, cursor); };
  const auto showEnd = [&](const char *text) {
    // The terminal mode is restored before the closing text is printed, so the newline goes out in
    // normal mode.
    rawMode.restore();
    std::cout << text;
    std::cout.flush();
  };
  redraw();
  // Keys, with the update check polled while it runs.
  for (;;) {
    unsigned char byte = 0;
    platform::TerminalReadResult read = platform::TerminalReadResult::Timeout;
    while (read == platform::TerminalReadResult::Timeout) {
      if (updateCheck != nullptr) {
        const std::string notice = updateCheck->poll();
        if (!notice.empty()) {
          std::cout << "\r\033[2K\033[36m" << notice << "\033[0m";
          std::cout.flush();
          redraw();
        }
      }
      const bool polling = updateCheck != nullptr && updateCheck->pending();
      read = platform::readTerminalByte(polling ? updateCheckPollMilliseconds : -1, byte);
    }
    if (read == platform::TerminalReadResult::EndOfInput) {
      showEnd("");
      // Text typed so far is dropped, and line keeps the value the caller gave it.
      return false;
    }
    std::string text;
    const EditorKey key = decodeKey(byte, text);
    // The key table.
    switch (key) {
    case EditorKey::Enter:
      line = joined(buffer);
      showEnd("\n");
      if (!line.empty()) history.push_back(line);
      return true;
    case EditorKey::EndOfInput:
      // With text in the buffer the key does nothing; it ends the input only on an empty line.
      if (!buffer.empty()) break;
      showEnd("\n");
      return false;
    case EditorKey::Interrupt:
      buffer.clear();
      cursor = 0;
      line.clear();
      showEnd("^C\n");
      // Reported as an empty line rather than as the end of input, so the caller can carry on.
      return true;
    case EditorKey::Backspace:
      if (cursor > 0) {
        buffer.erase(buffer.begin() + static_cast<std::ptrdiff_t>(cursor - 1));
        --cursor;
      }
      redraw();
      break;
    case EditorKey::Tab:
      // Four separate elements are inserted, so Backspace removes one space at a time.
      for (int i = 0; i < 4; ++i) buffer.insert(buffer.begin() + static_cast<std::ptrdiff_t>(cursor++), " ");
      redraw();
      break;
    case EditorKey::Left:
      if (cursor > 0) --cursor;
      redraw();
      break;
    case EditorKey::Right:
      if (cursor < buffer.size()) ++cursor;
      redraw();
      break;
    case EditorKey::Home:
      cursor = 0;
      redraw();
      break;
    case EditorKey::End:
      cursor = buffer.size();
      redraw();
      break;
    case EditorKey::Delete:
      if (cursor < buffer.size()) buffer.erase(buffer.begin() + static_cast<std::ptrdiff_t>(cursor));
      redraw();
      break;
    // History browsing.
    case EditorKey::Up:
      if (!history.empty()) {
        // The unfinished line is saved only on leaving it. With history a, b and "c" typed, Up
        // saves "c" and shows b, Up shows a, Down shows b, and Down again brings back "c".
        if (historyIndex == history.size()) savedLine = joined(buffer);
        if (historyIndex > 0) {
          --historyIndex;
          buffer = splitUtf8Characters(history[historyIndex]);
          cursor = buffer.size();
        }
      }
      redraw();
      break;
    case EditorKey::Down:
      if (historyIndex < history.size()) {
        ++historyIndex;
        buffer = splitUtf8Characters(historyIndex == history.size() ? savedLine : history[historyIndex]);
        cursor = buffer.size();
      }
      redraw();
      break;
    case EditorKey::Text:
      buffer.insert(buffer.begin() + static_cast<std::ptrdiff_t>(cursor++), text);
      // Typing into a recalled entry makes it the new line: the next Up saves the edited text and
      // starts again from the newest entry. The stored entry stays unchanged, because the buffer
      // is a copy.
      historyIndex = history.size();
      redraw();
      break;
    case EditorKey::None:
      break;
    }
  }
}

} // namespace zolv
