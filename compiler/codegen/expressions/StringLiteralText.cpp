#include "compiler/codegen/expressions/StringLiteralText.h"

#include "compiler/codegen/expressions/ExpressionMessages.h"
#include "compiler/base/CompilerException.h"
#include "compiler/base/FormattedStringFields.h"
#include "compiler/base/Utf8.h"

#include <algorithm>
#include <array>
#include <vector>

namespace zolv::compiler {

namespace string_literal_detail {

[[noreturn]] void raiseString(const TokenPtr &token, const std::string &message) {
  throw CompilerException(token, message, CompilerException::SyntaxErrorKind);
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of count hex digits at text[at]; false when one is missing or no hex digit.
bool readHex(std::string_view text, std::size_t at, std::size_t count, std::uint32_t &value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const int digit = hexValue(text[at + i]);
    if (digit < 0) return false;
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool hasContent(std::string_view line) {
  return std::any_of(line.begin(), line.end(), [](char c) { return !isBlank(c); });
}

std::size_t leadingBlanks(std::string_view line) {
  std::size_t count = 0;
  while (count < line.size() && isBlank(line[count])) ++count;
  return count;
}

// The lines that open a block: a dedent of four columns less keeps their body indented.
constexpr std::array<std::string_view, 23> blockOpeningPrefixes = {
    "class ",  "interface ", "enum ",   "annotation ", "def ",      "if ",        "elif ",     "else:",
    "for ",    "while ",     "try:",    "catch",       "finally:",  "match ",     "case ",     "public ",
    "private ", "protected ", "static ", "abstract ",  "override ", "readonly ", "writeonly ",
};

bool opensBlock(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t\v\f\r");
  if (first == std::string_view::npos) return false;
  const std::size_t last = line.find_last_not_of(" \t\v\f\r");
  const std::string_view trimmed = line.substr(first, last - first + 1);
  if (trimmed.back() != ':') return false;
  return std::any_of(blockOpeningPrefixes.begin(), blockOpeningPrefixes.end(),
                     [&](std::string_view prefix) { return trimmed.starts_with(prefix); });
}

// The body of a formatted literal: escapes are replaced in its literal text
// only. An embedded expression is kept as written, so that the literals
// nested in it ("\n", '\t') are decoded once, by the expression's own
// parse; a field without its closing brace is left to the splitter's error.
std::string decodeFormattedEscapes(std::string_view body, const TokenPtr &token) {
  if (body.find('\\') == std::string_view::npos) return std::string(body);
  std::string out;
  out.reserve(body.size());
  std::size_t run = 0;
  for (std::size_t i = 0; i < body.size(); ++i) {
    // An escape's second character opens no field.
    if (body[i] == '\\') {
      ++i;
      continue;
    }
    if (body[i] != '{') continue;
    const std::size_t close = formatted_string_fields::fieldBounds(body, i + 1).close;
    if (close == std::string_view::npos) break;
    out += decodeEscapeSequences(body.substr(run, i - run), token);
    out.append(body.substr(i, close + 1 - i));
    run = close + 1;
    i = close;
  }
  out += decodeEscapeSequences(body.substr(run), token);
  return out;
}

} // namespace string_literal_detail

using string_literal_detail::raiseString;

std::string decodeStringLiteralText(const TokenPtr &token) {
  std::string text = decodeQuotedStringLiteral(token ? std::string_view(token->text) : std::string_view(), token);
  if (token && token->type == TokenTypes::STRING && text.find('\0') != std::string::npos) {
    raiseString(token, ExpressionMessages::stringContainsNul);
  }
  return text;
}

std::string decodeStringLiteralToken(TokenPtr token) { return decodeStringLiteralText(token); }

std::size_t stringLiteralPrefixLength(std::string_view text) {
  bool formatted = false;
  bool raw = false;
  std::size_t length = 0;
  while (length < 2 && length < text.size()) {
    const char c = text[length];
    if (c == 'f' && !formatted) {
      formatted = true;
    } else if (c == 'r' && !raw) {
      raw = true;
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
  const std::size_t prefix = stringLiteralPrefixLength(token->text);
  return std::string_view(token->text).substr(0, prefix).find('f') != std::string_view::npos;
}

std::string decodeQuotedStringLiteral(std::string_view text, const TokenPtr &token) {
  // The prefix; r makes the literal raw.
  const std::size_t prefix = stringLiteralPrefixLength(text);
  const bool raw = text.substr(0, prefix).find('r') != std::string_view::npos;
  const bool formatted = text.substr(0, prefix).find('f') != std::string_view::npos;
  text.remove_prefix(prefix);
  auto decode = [&](std::string_view body) {
    if (raw) return std::string(body);
    return formatted ? string_literal_detail::decodeFormattedEscapes(body, token) : decodeEscapeSequences(body, token);
  };
  // Triple quotes: the body is dedented, raw or not.
  if (text.size() >= 6 && text.starts_with("\"\"\"") && text.ends_with("\"\"\"")) {
    return dedentTripleQuotedText(decode(text.substr(3, text.size() - 6)));
  }
  // One delimiter at each end.
  if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'' || text.front() == '`') &&
      text.back() == text.front()) {
    return decode(text.substr(1, text.size() - 2));
  }
  // Anything else as it is.
  return decode(text);
}

void appendCodePointAsUtf8(std::string &out, std::uint32_t codePoint, const TokenPtr &token) {
  if (!utf8::isScalarValue(codePoint)) {
    raiseString(token, ExpressionMessages::invalidCodePoint);
  }
  utf8::appendUtf8(out, codePoint);
}

std::string decodeEscapeSequences(std::string_view text, const TokenPtr &token) {
  using string_literal_detail::readHex;
  // Nothing to replace.
  if (text.find('\\') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    // A backslash needs a character after it.
    if (i + 1 >= text.size()) raiseString(token, ExpressionMessages::trailingBackslash);
    const char escape = text[++i];
    std::uint32_t value = 0;
    switch (escape) {
    case 'n': out += '\n'; break;
    case 't': out += '\t'; break;
    case 'r': out += '\r'; break;
    case '\\': out += '\\'; break;
    case '"': out += '"'; break;
    case '\'': out += '\''; break;
    case '`': out += '`'; break;
    case 'x':
      if (!readHex(text, i + 1, 2, value)) raiseString(token, ExpressionMessages::invalidHexEscape);
      appendCodePointAsUtf8(out, value, token);
      i += 2;
      break;
    case 'U':
      if (!readHex(text, i + 1, 8, value)) raiseString(token, ExpressionMessages::invalidUnicodeEscape);
      appendCodePointAsUtf8(out, value, token);
      i += 8;
      break;
    case 'u': {
      // A UTF-16 code unit; a high surrogate takes the low one that must follow.
      if (!readHex(text, i + 1, 4, value)) raiseString(token, ExpressionMessages::invalidUnicodeEscape);
      i += 4;
      if (value >= 0xDC00 && value <= 0xDFFF) raiseString(token, ExpressionMessages::loneLowSurrogate);
      if (value >= 0xD800 && value <= 0xDBFF) {
        // Six more characters: a backslash, 'u' and four digits.
        if (i + 6 >= text.size() || text[i + 1] != '\\' || text[i + 2] != 'u') {
          raiseString(token, ExpressionMessages::highSurrogateAlone);
        }
        std::uint32_t low = 0;
        if (!readHex(text, i + 3, 4, low)) raiseString(token, ExpressionMessages::invalidUnicodeEscape);
        if (low < 0xDC00 || low > 0xDFFF) raiseString(token, ExpressionMessages::highSurrogateAlone);
        value = 0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00);
        i += 6;
      }
      appendCodePointAsUtf8(out, value, token);
      break;
    }
    default:
      raiseString(token, std::string(ExpressionMessages::invalidEscapePrefix) + "\\" + escape);
    }
  }
  return out;
}

std::string dedentTripleQuotedText(std::string_view text) {
  using namespace string_literal_detail;
  // The lines.
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  // A body of one line with content is left as it is.
  if (lines.size() == 1 && hasContent(lines.front())) return std::string(text);
  // The first line is exempt; the indent is the least of the other lines with content.
  std::size_t indent = 0;
  bool counted = false;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (!hasContent(lines[i])) continue;
    const std::size_t blanks = leadingBlanks(lines[i]);
    indent = counted ? std::min(indent, blanks) : blanks;
    counted = true;
  }
  // A first line that opens a block keeps its body one step in.
  if (indent >= 4 && opensBlock(lines.front())) indent -= 4;
  // The other lines lose the indent; an empty last line is dropped.
  std::vector<std::string> result{std::string(lines.front())};
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    result.emplace_back(line.substr(std::min(indent, leadingBlanks(line))));
  }
  if (result.size() > 1 && result.back().empty()) result.pop_back();
  // Joined by line feeds.
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < result.size(); ++i) {
    if (i != 0) out += '\n';
    out += result[i];
  }
  return out;
}

} // namespace zolv::compiler
