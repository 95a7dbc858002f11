// Conversion of UTF-16 text (console input, window text) to UTF-8.
#pragma once

#include <string>

namespace zolv {

// The UTF-8 form of `length` UTF-16 units; an unpaired surrogate becomes
// U+FFFD. A null text or a length of 0 or less gives the empty text.
std::string toUtf8(const char16_t *text, int length);

} // namespace zolv
