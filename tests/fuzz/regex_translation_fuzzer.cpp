// libFuzzer target of the regular-expression adaptation: any bytes as a
// pattern are translated and compiled (or refused with the engine's error),
// a compiled pattern is matched against the input itself within the
// engine's bounds, an ASCII input finds the same match with the byte-wise
// form, and the UTF-8 walk and the offset mapping agree.
#include "runtime/lib/regex/RegexEngine.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size > 2048) return 0;
  using namespace zolv::runtime;
  const std::string text(reinterpret_cast<const char *>(data), size);
  // Sequence lengths cover the text exactly; every character start maps to
  // its index and every byte inside a character to -1.
  const auto checkpoints = charOffsetCheckpoints(text);
  std::size_t offset = 0;
  std::int64_t index = 0;
  while (offset < text.size()) {
    const std::size_t length = utf8SequenceLengthAt(text, offset);
    check(length >= 1 && length <= 4 && offset + length <= text.size());
    check(byteOffsetToCharIndex(text, checkpoints, offset) == index);
    for (std::size_t inner = 1; inner < length; ++inner) {
      check(byteOffsetToCharIndex(text, checkpoints, offset + inner) == -1);
    }
    offset += length;
    ++index;
  }
  check(utf8SequenceLengthAt(text, text.size()) == 0);
  check(byteOffsetToCharIndex(text, checkpoints, text.size()) == index);
  check(byteOffsetToCharIndex(text, checkpoints, text.size() + 1) == -1);
  // A pattern of ASCII bytes without ".", a class, "\u", "\x", a negated set
  // ("\W", "\D", "\S", "\L", "\U", "\H", "\V", "\P"), "\B", "\Q", "\X",
  // "\R" or a comment group is copied unchanged; only a class can be refused.
  std::string translated;
  bool refused = false;
  try {
    translated = translateRegexPatternForUtf8(text);
  } catch (const boost::regex_error &error) {
    // A range out of order or with a set at an end, or a collating
    // element that names no character.
    check(error.code() == boost::regex_constants::error_range ||
          error.code() == boost::regex_constants::error_collate);
    refused = true;
  }
  bool plain = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (byte >= 0x80 || byte == '.' || byte == '[') plain = false;
    if (byte == '(' && next == '?' && i + 2 < text.size() && text[i + 2] == '#') plain = false;
    if (byte == '\\' && std::string_view("uxWDSBQLUHVPXR").find(next) != std::string_view::npos) plain = false;
  }
  if (plain) check(!refused && translated == text);
  if (refused) return 0;
  // The engine compiles it or refuses it; matching ends within the bound of
  // RegexMatch, whatever the length of the translated pattern.
  const auto options = boost::regex::ECMAScript | boost::regex::no_mod_m;
  bool found = false;
  RegexMatch match;
  try {
    const boost::regex regex(translated, options);
    found = boost::regex_search(text.data(), text.data() + text.size(), match, regex);
    if (found) check(match[0].first >= text.data() && match[0].second <= text.data() + text.size());
  } catch (const std::exception &) {
    return 0;
  }
  // Over an ASCII input the byte-wise form, where it compiles, finds the
  // same match with the same groups.
  if (!isAsciiText(text)) return 0;
  try {
    const boost::regex ascii(translateRegexPatternForUtf8(text, true), options);
    RegexMatch asciiMatch;
    check(boost::regex_search(text.data(), text.data() + text.size(), asciiMatch, ascii) == found);
    if (!found) return 0;
    check(asciiMatch.size() == match.size());
    for (std::size_t g = 0; g < match.size(); ++g) {
      check(asciiMatch[g].matched == match[g].matched);
      if (match[g].matched) check(asciiMatch[g].first == match[g].first && asciiMatch[g].second == match[g].second);
    }
  } catch (const std::exception &) {
  }
  return 0;
}
