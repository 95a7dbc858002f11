#include "compiler/codegen/expressions/LiteralDecoding.h"

#include "compiler/codegen/expressions/ExpressionMessages.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/syntax/CompilerException.h"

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

bool isSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

bool isBlankLine(std::string_view line) { return std::all_of(line.begin(), line.end(), isSpaceOrTab); }

std::size_t leadingBlanks(std::string_view line) {
  std::size_t count = 0;
  while (count < line.size() && isSpaceOrTab(line[count])) ++count;
  return count;
}

// The opening lines of blocks whose body a triple-quoted text may hold one
// level deeper than its own indentation.
constexpr std::array<std::string_view, 23> blockOpeningPrefixes = {
    "class ", "interface ", "enum ",    "annotation ", "def ",       "if ",      "elif ",     "else:",
    "for ",   "while ",     "try:",     "catch",       "finally:",   "match ",   "case ",     "public ",
    "private ", "protected ", "static ", "abstract ",  "override ",  "readonly ", "writeonly "};

std::string_view trimForBlockTest(std::string_view text) {
  const auto isTrimmed = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; };
  while (!text.empty() && isTrimmed(text.front())) text.remove_prefix(1);
  while (!text.empty() && isTrimmed(text.back())) text.remove_suffix(1);
  return text;
}

bool opensBlock(std::string_view firstLine) {
  const std::string_view line = trimForBlockTest(firstLine);
  if (line.empty() || line.back() != ':') return false;
  return std::any_of(blockOpeningPrefixes.begin(), blockOpeningPrefixes.end(),
                     [&](std::string_view prefix) { return line.starts_with(prefix); });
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

// ---- Strings ------------------------------------------------------------------------------------

std::size_t stringLiteralPrefixLength(std::string_view text) {
  bool sawFormatted = false;
  bool sawRaw = false;
  std::size_t length = 0;
  while (length < 2 && length < text.size()) {
    const char c = text[length];
    if (c == 'f' && !sawFormatted) {
      sawFormatted = true;
    } else if (c == 'r' && !sawRaw) {
      sawRaw = true;
    } else {
      break;
    }
    ++length;
  }
  if (length == 0 || length >= text.size() || text[length] != '"') return 0;
  return length;
}

bool isFormattedStringLiteralToken(const TokenPtr &token) {
  if (!token || token->type != TokenTypes::STRING) return false;
  const std::string_view prefix = std::string_view(token->text).substr(0, stringLiteralPrefixLength(token->text));
  return prefix.find('f') != std::string_view::npos;
}

void appendCodePointAsUtf8(std::string &out, std::uint32_t codePoint, const TokenPtr &token) {
  if ((codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF) {
    litdec::raiseLiteralError(token, ExpressionMessages::invalidCodePoint);
  }
  if (codePoint < 0x80) {
    out.push_back(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else if (codePoint <= 0xFFFF) {
    out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
}

std::string decodeEscapeSequences(std::string_view text, const TokenPtr &token) {
  if (text.find('\\') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 1 >= text.size()) litdec::raiseLiteralError(token, ExpressionMessages::trailingBackslash);
    const char kind = text[i + 1];
    switch (kind) {
    case 'n': out.push_back('\n'); ++i; continue;
    case 't': out.push_back('\t'); ++i; continue;
    case 'r': out.push_back('\r'); ++i; continue;
    case '\\': case '"': case '\'': case '`': out.push_back(kind); ++i; continue;
    default: break;
    }
    if (kind == 'x') {
      if (i + 4 > text.size()) litdec::raiseLiteralError(token, ExpressionMessages::invalidHexEscape);
      const std::int64_t value = litdec::hexValue(text, i + 2, 2);
      if (value < 0) litdec::raiseLiteralError(token, ExpressionMessages::invalidHexEscape);
      appendCodePointAsUtf8(out, static_cast<std::uint32_t>(value), token);
      i += 3;
      continue;
    }
    if (kind == 'u') {
      if (i + 6 > text.size()) litdec::raiseLiteralError(token, ExpressionMessages::invalidUnicodeEscape);
      const std::int64_t unit = litdec::hexValue(text, i + 2, 4);
      if (unit < 0) litdec::raiseLiteralError(token, ExpressionMessages::invalidUnicodeEscape);
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        // A high surrogate pairs with the \uXXXX escape that follows at once.
        const std::size_t next = i + 6;
        if (next + 6 > text.size() || text[next] != '\\' || text[next + 1] != 'u') {
          litdec::raiseLiteralError(token, ExpressionMessages::highSurrogateAlone);
        }
        const std::int64_t low = litdec::hexValue(text, next + 2, 4);
        if (low < 0) litdec::raiseLiteralError(token, ExpressionMessages::invalidUnicodeEscape);
        if (low < 0xDC00 || low > 0xDFFF) litdec::raiseLiteralError(token, ExpressionMessages::highSurrogateAlone);
        appendCodePointAsUtf8(out, static_cast<std::uint32_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)),
                              token);
        i += 11;
        continue;
      }
      if (unit >= 0xDC00 && unit <= 0xDFFF) litdec::raiseLiteralError(token, ExpressionMessages::lowSurrogateAlone);
      appendCodePointAsUtf8(out, static_cast<std::uint32_t>(unit), token);
      i += 5;
      continue;
    }
    if (kind == 'U') {
      if (i + 10 > text.size()) litdec::raiseLiteralError(token, ExpressionMessages::invalidUnicodeEscape);
      const std::int64_t value = litdec::hexValue(text, i + 2, 8);
      if (value < 0) litdec::raiseLiteralError(token, ExpressionMessages::invalidUnicodeEscape);
      appendCodePointAsUtf8(out, static_cast<std::uint32_t>(value), token);
      i += 9;
      continue;
    }
    litdec::raiseLiteralError(token, std::string(ExpressionMessages::invalidEscapePrefix) + kind);
  }
  return out;
}

std::string dedentTripleQuotedText(std::string_view text) {
  // 1. The lines (at least one).
  std::vector<std::string_view> lines;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  // 2. The first line is exempt unless it is the only line and has content.
  const bool firstExempt = lines.size() >= 2 || litdec::isBlankLine(lines.front());
  const std::size_t firstDedented = firstExempt ? 1 : 0;
  // 3. The smallest indentation of the lines with content.
  std::size_t indent = 0;
  bool found = false;
  for (std::size_t i = firstDedented; i < lines.size(); ++i) {
    if (litdec::isBlankLine(lines[i])) continue;
    const std::size_t blanks = litdec::leadingBlanks(lines[i]);
    if (!found || blanks < indent) indent = blanks;
    found = true;
  }
  // 4. A block opened on the first line keeps one level.
  if (indent >= 4 && litdec::opensBlock(lines.front())) indent -= 4;
  // 5. Dedent.
  for (std::size_t i = firstDedented; i < lines.size(); ++i) {
    lines[i].remove_prefix(std::min(indent, litdec::leadingBlanks(lines[i])));
  }
  // 6.-7. Drop an empty last line and join.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out.push_back('\n');
    out.append(lines[i]);
  }
  return out;
}

std::string decodeQuotedStringLiteral(std::string_view text, const TokenPtr &token) {
  // 1. The prefix.
  const std::size_t prefixLength = stringLiteralPrefixLength(text);
  const bool raw = text.substr(0, prefixLength).find('r') != std::string_view::npos;
  text.remove_prefix(prefixLength);
  const auto decoded = [&](std::string_view body) {
    return raw ? std::string(body) : decodeEscapeSequences(body, token);
  };
  // 2. Triple quotes.
  if (text.size() >= 6 && text.starts_with("\"\"\"") && text.ends_with("\"\"\"")) {
    return dedentTripleQuotedText(decoded(text.substr(3, text.size() - 6)));
  }
  // 3. Single delimiters.
  if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'' || text.front() == '`') &&
      text.back() == text.front()) {
    return decoded(text.substr(1, text.size() - 2));
  }
  // 4. No delimiters.
  return decoded(text);
}

std::string decodeStringLiteralText(const TokenPtr &token) {
  std::string text = decodeQuotedStringLiteral(token ? std::string_view(token->text) : std::string_view(), token);
  if (token && token->type == TokenTypes::STRING && text.find('\0') != std::string::npos) {
    litdec::raiseLiteralError(token, ExpressionMessages::stringHoldsZero);
  }
  return text;
}

std::string decodeStringLiteralToken(TokenPtr token) { return decodeStringLiteralText(token); }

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
