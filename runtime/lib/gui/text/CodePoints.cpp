/*
 * Converts between code-point counts and byte offsets by walking the text from its start, and
 * tells whether a widget echoes as a password. The position functions step through one shared
 * length helper, so counts, offsets and substrings agree even on malformed text.
 */
#include "runtime/lib/gui/text/CodePoints.h"

#include "compiler/base/Utf8.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/lib/gui/GuiFields.h"

#include <cctype>
#include <cstring>

namespace zolv::runtime::gui::windows {

namespace {

// The length of the code point that starts at `at`: a well-formed sequence,
// or one byte.
std::size_t codePointLength(std::string_view text, std::size_t at) {
  const std::size_t length = utf8::wellFormedLengthAt(text, at);
  // A length of 0 would leave the walking loops stuck on a malformed byte.
  return length == 0 ? 1 : length;
}

} // namespace

std::int32_t codePointCount(std::string_view text) {
  std::int32_t count = 0;
  for (std::size_t at = 0; at < text.size(); at += codePointLength(text, at)) ++count;
  return count;
}

std::size_t byteOffsetOfCodePoint(std::string_view text, std::int32_t count) {
  std::size_t at = 0;
  for (std::int32_t step = 0; step < count && at < text.size(); ++step) at += codePointLength(text, at);
  return at;
}

std::string codePointSubstring(std::string_view text, std::int32_t from, std::int32_t to) {
  if (from >= to || from < 0 || text.empty()) return {};
  std::size_t start = byteOffsetOfCodePoint(text, from);
  if (start >= text.size()) return {};
  // A `to` past the end is cut there: [1, 9) of the 4-byte "héy" gives offsets 1 and 4, so "éy".
  std::size_t end = byteOffsetOfCodePoint(text, to);
  return std::string(text.substr(start, end - start));
}

bool isPasswordEcho(void *widget) {
  if (widget == nullptr) return false;
  const char *mode = static_cast<const char *>(nf::readTextPointer<F::GuiEchoMode>(widget));
  // The length check keeps the loop's eight reads inside the string.
  if (mode == nullptr || std::strlen(mode) != 8) return false;
  static constexpr char password[] = "password";
  for (std::size_t i = 0; i < 8; ++i) {
    if (std::tolower(static_cast<unsigned char>(mode[i])) != password[i]) return false;
  }
  return true;
}

} // namespace zolv::runtime::gui::windows
