// libFuzzer target of the regular-expression adaptation: any bytes as a
// pattern are translated and compiled (or refused with the engine's error),
// a compiled pattern is matched against the input itself within the
// engine's bounds, and the UTF-8 walk and the offset mapping agree.
#include "runtime/lib/regex/RegexEngine.h"

#include <cstdint>
#include <cstdlib>
#include <string>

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
  // A pattern of ASCII bytes without "." or "\u" is copied unchanged.
  const std::string translated = translateRegexPatternForUtf8(text);
  bool plain = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x80 || byte == '.' || (byte == '\\' && i + 1 < text.size() && text[i + 1] == 'u')) plain = false;
  }
  if (plain) check(translated == text);
  // The engine compiles it or refuses it; matching ends within its bounds.
  try {
    const boost::regex regex(translated, boost::regex::ECMAScript | boost::regex::no_mod_m);
    boost::match_results<const char *> match;
    if (boost::regex_search(text.data(), text.data() + text.size(), match, regex)) {
      check(match[0].first >= text.data() && match[0].second <= text.data() + text.size());
    }
  } catch (const std::exception &) {
  }
  return 0;
}
