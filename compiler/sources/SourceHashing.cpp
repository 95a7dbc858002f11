/*
 * Formats a name's hash value as hexadecimal text through a 16-byte buffer, enough for 64 bits.
 */
#include "compiler/sources/SourceHashing.h"

#include <charconv>

namespace zolv::compiler {

std::string stableNameHash(std::string_view text) {
  char digits[16];
  const auto written = std::to_chars(digits, digits + sizeof digits, stableNameHashValue(text), 16);
  return std::string(digits, written.ptr);
}

} // namespace zolv::compiler
