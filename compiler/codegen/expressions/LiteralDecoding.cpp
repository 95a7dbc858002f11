#include "compiler/codegen/expressions/LiteralDecoding.h"

#include "compiler/codegen/expressions/ExpressionMessages.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/base/CompilerException.h"

#include <algorithm>
#include <array>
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
// starts none), its value and whether it is an overlong form. Throws
// malformedMessage for a missing or malformed continuation byte.
struct Utf8Sequence {
  std::size_t length = 0;
  std::uint32_t value = 0;
  bool overlong = false;
};

Utf8Sequence readUtf8Sequence(std::string_view bytes, const TokenPtr &token, const std::string &malformedMessage) {
  Utf8Sequence sequence;
  const auto first = static_cast<unsigned char>(bytes.front());
  if (first < 0x80) {
    sequence.length = 1;
    sequence.value = first;
  } else if ((first & 0xE0) == 0xC0) {
    sequence.length = 2;
    sequence.value = first & 0x1F;
  } else if ((first & 0xF0) == 0xE0) {
    sequence.length = 3;
    sequence.value = first & 0x0F;
  } else if ((first & 0xF8) == 0xF0) {
    sequence.length = 4;
    sequence.value = first & 0x07;
  } else {
    return sequence;
  }
  for (std::size_t i = 1; i < sequence.length; ++i) {
    if (i >= bytes.size() || (static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80) {
      raiseLiteralError(token, malformedMessage);
    }
    sequence.value = (sequence.value << 6) | (static_cast<unsigned char>(bytes[i]) & 0x3F);
  }
  constexpr std::array<std::uint32_t, 5> smallestOfLength = {0, 0, 0x80, 0x800, 0x10000};
  sequence.overlong = sequence.value < smallestOfLength[sequence.length];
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
  if (sequence.overlong || (sequence.value >= 0xD800 && sequence.value <= 0xDFFF) || sequence.value > 0x10FFFF) {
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
  if (sequence.value > 0xFFFF || sequence.overlong) litdec::raiseLiteralError(token, ExpressionMessages::codeUnitOutsideBmp);
  return sequence.value;
}

ILValue makeStringConstantValue(std::string_view text) { return currentILGenContext().stringConstant(text); }

} // namespace zolv::compiler
