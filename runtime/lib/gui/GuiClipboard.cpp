/*
 * Moves text between a window and the clipboard, and builds text box copy and paste on top of
 * that. Text is repaired to well-formed UTF-8 in both directions, so neither the clipboard nor the
 * program receives broken sequences from here. The two extern "C" functions at the end look up the
 * window's state and turn failures into 0 or an empty string.
 */
#include "runtime/lib/gui/GuiClipboard.h"

#include "compiler/base/Utf8.h"
#include "platform/display/Clipboard.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/lib/gui/text/CodePoints.h"
#include "runtime/lib/gui/text/TextEditing.h"

namespace zolv::runtime::gui::windows {

namespace display = platform::display;

std::string latin1ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // The cast keeps bytes above 0x7F from turning negative where char is signed: byte 0xE9 becomes
  // U+00E9, stored as two bytes.
  for (const char c : text) utf8::appendUtf8(out, static_cast<unsigned char>(c));
  return out;
}

bool setClipboardText(GuiWindowState &state, std::string_view text) {
  if (state.hwnd == 0 || text.size() > display::MaxClipboardBytes) return false;
  std::string repaired = utf8::withReplacements(text);
  // Repair can lengthen the text, as one bad byte may become the three bytes of U+FFFD, so the
  // limit is tested again.
  if (repaired.size() > display::MaxClipboardBytes) return false;
  return display::setClipboardOwner(state.hwnd, std::move(repaired));
}

bool readClipboardText(GuiWindowState &state, std::string &out) {
  out.clear();
  if (state.hwnd == 0) return false;
  display::ClipboardText text;
  if (!display::readClipboard(state.hwnd, ClipboardTimeoutMs, text)) return false;
  std::string_view bytes = text.bytes;
  // Without a NUL, find answers npos and substr keeps the whole text.
  bytes = bytes.substr(0, bytes.find('\0'));
  out = text.encoding == display::ClipboardEncoding::Latin1 ? latin1ToUtf8(bytes) : utf8::withReplacements(bytes);
  return true;
}

bool copyTextBoxSelection(GuiWindowState &state, void *box) {
  if (box == nullptr || isPasswordEcho(box) || !hasSelection(box)) return false;
  return setClipboardText(state, selectedText(box));
}

bool pasteIntoTextBox(GuiWindowState &state, void *box) {
  // Read-only and disabled boxes leave the clipboard alone.
  if (box == nullptr || !isTextEditable(box)) return false;
  std::string text;
  if (!readClipboardText(state, text) || text.empty()) return false;
  std::string line;
  line.reserve(text.size());
  for (char c : text) {
    // A CR LF pair thus leaves one space, not two: "a\r\nb" is inserted as "a b".
    if (c == '\r') continue;
    line.push_back(c == '\n' ? ' ' : c);
  }
  return insertText(box, line);
}

} // namespace zolv::runtime::gui::windows

namespace gw = zolv::runtime::gui::windows;

extern "C" std::int64_t zolv_gui_windows_Window_copyToClipboard(void *window, const char *text) {
  if (window == nullptr || text == nullptr) return 0;
  auto state = gw::findWindowState(window, false);
  if (!state) return 0;
  return gw::setClipboardText(*state, text) ? 1 : 0;
}

extern "C" char *zolv_gui_windows_Window_readFromClipboard(void *window) {
  std::string text;
  if (window != nullptr) {
    if (auto state = gw::findWindowState(window, false)) (void)gw::readClipboardText(*state, text);
  }
  // A failed read leaves the text empty, so the program sees the same empty string as for a
  // clipboard with no text.
  return zolv::runtime::newRuntimeString(text);
}
