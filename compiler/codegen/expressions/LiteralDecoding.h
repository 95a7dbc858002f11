// The values of String, Char and CodeUnit literal tokens: the decoded UTF-8
// text of a string (plain, raw, formatted, single- or triple-quoted), the
// Unicode scalar value of a Char literal ('x') and the UTF-16 code unit of a
// CodeUnit literal (`x`). Pure functions of the token text; every error is a
// SyntaxError CompilerException at the literal's token.
#pragma once

#include "compiler/codegen/ir/ILValue.h"
#include "compiler/syntax/Token.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace zolv::compiler {

// The decoded text of a literal token (empty without a token). A STRING whose
// decoded text holds a zero byte is "String literal cannot contain U+0000".
std::string decodeStringLiteralText(const TokenPtr &token);
std::string decodeStringLiteralToken(TokenPtr token);
// Prefix ("f", "r", "fr", "rf"), delimiters, escapes (unless raw) and the
// dedent of triple-quoted bodies.
std::string decodeQuotedStringLiteral(std::string_view text, const TokenPtr &token);
// Replaces the backslash escapes; a text without a backslash is returned as it is.
std::string decodeEscapeSequences(std::string_view text, const TokenPtr &token);
// Appends the UTF-8 form of a code point; surrogates and values above
// 0x10FFFF are "Invalid unicode code point".
void appendCodePointAsUtf8(std::string &out, std::uint32_t codePoint, const TokenPtr &token);
// The indentation rules of triple-quoted text.
std::string dedentTripleQuotedText(std::string_view text);
// 1 or 2 when that many prefix letters are followed by a double quote, else 0.
std::size_t stringLiteralPrefixLength(std::string_view text);
// A STRING token whose prefix holds "f".
bool isFormattedStringLiteralToken(const TokenPtr &token);

// The scalar value of a Char literal token.
std::uint32_t charLiteralValue(const TokenPtr &token);
// Exactly one UTF-8 sequence; label names the literal kind in messages.
std::uint32_t decodeSingleScalarValue(std::string_view bytes, const TokenPtr &token, std::string_view label);
// The code unit of a CodeUnit literal token.
std::uint32_t codeUnitLiteralValue(const TokenPtr &token);

// The address of the text's module string constant in the current emission
// context: {"i8*", temporary}.
ILValue makeStringConstantValue(std::string_view text);

} // namespace zolv::compiler
