// ASCII case folding and whitespace trimming over bytes.
#include "runtime/lib/text/AsciiText.h"

#include <cctype>
#include <cstddef>

namespace zolv::runtime {

std::string &asciiLowerInPlace(std::string &text) {
  // std::tolower is undefined for negative values other than EOF, hence the cast for bytes above
  // 127.
  for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string toLowerAscii(std::string text) {
  asciiLowerInPlace(text);
  return text;
}

std::string &trimWhitespaceInPlace(std::string &text) {
  std::size_t end = text.size();
  while (end > 0 && std::isspace(static_cast<unsigned char>(text[end - 1])) != 0) --end;
  std::size_t begin = 0;
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])) != 0) ++begin;
  // The tail goes first, because removing the front would shift the text and make end wrong: "  ab
  // " is cut at 4, then loses 2 in front.
  text.erase(end);
  text.erase(0, begin);
  return text;
}

} // namespace zolv::runtime
