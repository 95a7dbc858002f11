// Byte-wise text helpers for configuration texts (ini files, connection
// strings, settings): ASCII case folding and trimming by the C library's
// classification, with no Unicode rules and no allocation beyond the string.
#pragma once

#include <string>

namespace zolv::runtime {

// Maps every byte through std::tolower, in place; returns the string.
std::string &asciiLowerInPlace(std::string &text);

// A copy of the text with every byte mapped through std::tolower.
std::string toLowerAscii(std::string text);

// Removes the leading and trailing bytes for which std::isspace holds, in
// place; returns the string.
std::string &trimWhitespaceInPlace(std::string &text);

} // namespace zolv::runtime
