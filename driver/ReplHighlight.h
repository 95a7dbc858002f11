// The colouring of the interactive line editor: keywords, numbers, strings
// and comments of one line wrapped in terminal colour sequences, and the
// split of a line into characters that the editor's cursor counts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zolv {

// The editor's own keyword list (not the lexer's reserved words): exact,
// case-sensitive membership.
bool isHighlightedKeyword(std::string_view word);

// The end of the number that starts at `start` (a digit): hexadecimal,
// binary and octal forms, fraction, exponent and the suffixes, for display.
std::size_t scanNumberSpan(std::string_view text, std::size_t start);

// The text with colour sequences around strings (green), numbers (yellow),
// keywords (bright cyan) and a trailing comment (dark grey). A string still
// open at the end stays coloured.
std::string highlightReplLine(std::string_view text);

// One entry per UTF-8 character; a byte that is not part of a well-formed
// sequence is a character by itself.
std::vector<std::string> splitUtf8Characters(std::string_view text);

} // namespace zolv
