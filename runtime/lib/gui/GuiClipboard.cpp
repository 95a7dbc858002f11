#include "runtime/lib/gui/GuiClipboard.h"

#include "platform/display/Clipboard.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/lib/gui/text/CodePoints.h"
#include "runtime/lib/gui/text/TextEditing.h"

namespace zolv::runtime::gui::windows {

namespace display = platform::display;

namespace {

constexpr char replacementCharacter[] = "\xEF\xBF\xBD";

bool isContinuation(unsigned char byte, unsigned char low = 0x80, unsigned char high = 0xBF) {
  return byte >= low && byte <= high;
}

// The length of the well-formed sequence at `at` (0 when there is none)
// and, for one that is not, how many of its bytes form its maximal part.
std::size_t wellFormedLength(std::string_view text, std::size_t at, std::size_t &maximalPart) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  maximalPart = 1;
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (at + i >= text.size() || !isContinuation(byte(at + i), i == 1 ? low : 0x80, i == 1 ? high : 0xBF)) {
      maximalPart = i;
      return 0;
    }
  }
  return length;
}

} // namespace

std::string sanitizedUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    std::size_t part = 1;
    const std::size_t length = wellFormedLength(text, at, part);
    if (length == 0) {
      out += replacementCharacter;
      at += part;
    } else {
      out.append(text.substr(at, length));
      at += length;
    }
  }
  return out;
}

std::string latin1ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out.push_back(c);
    } else {
      out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
      out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  return out;
}

bool setClipboardText(GuiWindowState &state, std::string_view text) {
  if (state.hwnd == 0 || text.size() > display::MaxClipboardBytes) return false;
  std::string utf8 = sanitizedUtf8(text);
  if (utf8.size() > display::MaxClipboardBytes) return false;
  return display::setClipboardOwner(state.hwnd, std::move(utf8));
}

bool readClipboardText(GuiWindowState &state, std::string &out) {
  out.clear();
  if (state.hwnd == 0) return false;
  display::ClipboardText text;
  if (!display::readClipboard(state.hwnd, ClipboardTimeoutMs, text)) return false;
  std::string_view bytes = text.bytes;
  bytes = bytes.substr(0, bytes.find('\0'));
  out = text.encoding == display::ClipboardEncoding::Latin1 ? latin1ToUtf8(bytes) : sanitizedUtf8(bytes);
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
  return zolv::runtime::newRuntimeString(text);
}
