#include "compiler/codegen/expressions/LiteralDecoding.h"

#include "compiler/codegen/expressions/ExpressionMessages.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/base/CompilerException.h"
#include "compiler/base/Utf8.h"

#include <algorithm>
#include <vector>

namespace zolv::compiler {

namespace literal_decoding_detail {

[[noreturn]] void raiseLiteralError(const TokenPtr &token, std::string message) {
  throw CompilerException(token, std::move(message), CompilerException::SyntaxErrorKind);
}

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of count hex digits at position; -1 when one is no hex digit.
std::int64_t hexValue(std::string_view text, std::size_t position, std::size_t count) {
  std::int64_t value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const int digit = hexDigitValue(text[position + i]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// One UTF-8 sequence at the start of bytes: its length (0 for a byte that
// starts none), its value, and whether its bytes make no scalar value (an
// overlong form, an encoded surrogate, a value above U+10FFFF). Throws
// malformedMessage for a missing or malformed continuation byte.
struct Utf8Sequence {
  std::size_t length = 0;
  std::uint32_t value = 0;
  bool invalid = false;
  bool surrogate = false;
};

Utf8Sequence readUtf8Sequence(std::string_view bytes, const TokenPtr &token, const std::string &malformedMessage) {
  Utf8Sequence sequence;
  const auto first = static_cast<unsigned char>(bytes.front());
  const std::size_t announced = utf8::announcedLength(first);
  if (announced == 0) return sequence;
  // The bytes the lead announces must all be continuation bytes; what they
  // make may still be no scalar value (an overlong form, a surrogate, a value
  // above U+10FFFF).
  for (std::size_t i = 1; i < announced; ++i) {
    if (i >= bytes.size() || !utf8::isContinuationByte(static_cast<unsigned char>(bytes[i]))) {
      raiseLiteralError(token, malformedMessage);
    }
  }
  sequence.length = announced;
  const utf8::Character character = utf8::decodeAt(bytes, 0);
  sequence.value = character.codePoint;
  sequence.invalid = !character.wellFormed;
  sequence.surrogate = first == 0xED && announced == 3 && static_cast<unsigned char>(bytes[1]) >= 0xA0;
  return sequence;
}

// The exact \uXXXX or \UXXXXXXXX body of a CodeUnit literal.
std::uint32_t parseExactCodeUnitEscape(std::string_view body, char letter, std::size_t digitCount,
                                       const TokenPtr &token) {
  if (body.size() != digitCount + 2) raiseLiteralError(token, ExpressionMessages::invalidUnicodeEscape);
  const std::int64_t value = hexValue(body, 2, digitCount);
  if (value < 0) raiseLiteralError(token, ExpressionMessages::invalidUnicodeEscape);
  if (letter == 'U') {
    if (value > 0x10FFFF) raiseLiteralError(token, ExpressionMessages::invalidUnicodeEscape);
    if (value > 0xFFFF) raiseLiteralError(token, ExpressionMessages::codeUnitNeedsPair);
  }
  return static_cast<std::uint32_t>(value);
}

} // namespace literal_decoding_detail

namespace litdec = literal_decoding_detail;

// ---- Char and CodeUnit ------------------------------------------------------------------------------

std::uint32_t decodeSingleScalarValue(std::string_view bytes, const TokenPtr &token, std::string_view label) {
  const std::string exactlyOne = std::string(label) + ExpressionMessages::exactlyOneScalar;
  if (bytes.empty()) litdec::raiseLiteralError(token, exactlyOne);
  const litdec::Utf8Sequence sequence =
      litdec::readUtf8Sequence(bytes, token, std::string(ExpressionMessages::invalidUtf8In) + std::string(label));
  if (sequence.length != bytes.size()) litdec::raiseLiteralError(token, exactlyOne);
  if (sequence.invalid) {
    litdec::raiseLiteralError(token, std::string(ExpressionMessages::invalidScalarIn) + std::string(label));
  }
  return sequence.value;
}

std::uint32_t charLiteralValue(const TokenPtr &token) {
  if (!token || token->type != TokenTypes::CHAR) litdec::raiseLiteralError(token, ExpressionMessages::charLiteralExpected);
  const std::string_view text = token->text;
  if (text.size() < 2 || text.front() != '\'' || text.back() != '\'') {
    litdec::raiseLiteralError(token, ExpressionMessages::invalidCharLiteral);
  }
  const std::string body = decodeEscapeSequences(text.substr(1, text.size() - 2), token);
  return decodeSingleScalarValue(body, token, ExpressionMessages::charLiteralLabel);
}

std::uint32_t codeUnitLiteralValue(const TokenPtr &token) {
  if (!token || token->type != TokenTypes::CODE_UNIT) {
    litdec::raiseLiteralError(token, ExpressionMessages::codeUnitLiteralExpected);
  }
  const std::string_view text = token->text;
  // The exact escape forms, surrogates included.
  if (text.size() >= 2 && text.front() == '`' && text.back() == '`') {
    const std::string_view body = text.substr(1, text.size() - 2);
    if (body.size() >= 2 && body[0] == '\\' && body[1] == 'u') return litdec::parseExactCodeUnitEscape(body, 'u', 4, token);
    if (body.size() >= 2 && body[0] == '\\' && body[1] == 'U') return litdec::parseExactCodeUnitEscape(body, 'U', 8, token);
  }
  // Any other text: one character of the Basic Multilingual Plane.
  const std::string decoded = decodeStringLiteralText(token);
  if (decoded.empty()) litdec::raiseLiteralError(token, ExpressionMessages::exactlyOneCodeUnit);
  const litdec::Utf8Sequence sequence = litdec::readUtf8Sequence(decoded, token, ExpressionMessages::invalidUtf8InCodeUnit);
  if (sequence.length != decoded.size()) litdec::raiseLiteralError(token, ExpressionMessages::exactlyOneCodeUnit);
  // An encoded surrogate is not UTF-8 (a surrogate code unit is written \uD800).
  if (sequence.surrogate) litdec::raiseLiteralError(token, ExpressionMessages::invalidUtf8InCodeUnit);
  if (sequence.value > 0xFFFF || sequence.invalid) litdec::raiseLiteralError(token, ExpressionMessages::codeUnitOutsideBmp);
  return sequence.value;
}

ILValue makeStringConstantValue(std::string_view text) { return currentILGenContext().stringConstant(text); }

} // namespace zolv::compiler
