// String literal texts decoded to the UTF-8 value they denote: the prefix
// letters (f formatted, r raw), single and triple delimiters, backslash
// escapes and the dedent of triple-quoted text. Pure functions of the text;
// errors are SyntaxError CompilerExceptions at the literal's token (no
// position without one).
#pragma once

#include "compiler/base/Token.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zolv::compiler {

// The decoded text of a STRING, CHAR or CODE_UNIT token (empty for none); a
// STRING that decodes to a zero byte is "String literal cannot contain U+0000".
std::string decodeStringLiteralText(const TokenPtr &token);
// The same; the name of the spelling that takes its own reference.
std::string decodeStringLiteralToken(TokenPtr token);
// Prefix, delimiters, escapes and the dedent of triple-quoted text.
std::string decodeQuotedStringLiteral(std::string_view text, const TokenPtr &token);
// Backslash escapes replaced by the characters they denote, in UTF-8.
std::string decodeEscapeSequences(std::string_view text, const TokenPtr &token);
// Appends the code point in UTF-8; a surrogate or a value above 0x10FFFF is
// "Invalid unicode code point".
void appendCodePointAsUtf8(std::string &out, std::uint32_t codePoint, const TokenPtr &token);
// The indentation rules of triple-quoted text.
std::string dedentTripleQuotedText(std::string_view text);
// 1 or 2 when prefix letters (each of f and r at most once) stand before a
// double quote; 0 otherwise.
std::size_t stringLiteralPrefixLength(std::string_view text);
// A STRING token whose prefix holds f.
bool isFormattedStringLiteralToken(const TokenPtr &token);

} // namespace zolv::compiler
