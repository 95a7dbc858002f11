/*
 * Colours one line in a single left-to-right pass and splits text into characters.
 * highlightReplLine decides by the current byte whether a string, comment, number or word begins,
 * lets a scanner find the end, and continues from there. The scanners take a position and return
 * the one just past what they accepted, so they chain without copying text. Input bytes are copied
 * unchanged and in order; only colour sequences are added. Nothing is kept between calls, so a
 * string left open does not affect the next line.
 */
#include "driver/ReplHighlight.h"

#include "compiler/base/Utf8.h"

#include <algorithm>
#include <array>

namespace zolv {

namespace {

// The size must match the list: with fewer words than 60 the array would end in empty entries, and
// with more it would not compile.
constexpr std::array<std::string_view, 60> highlightedKeywords = {
    "true",     "false",     "null",     "as",       "def",       "pass",    "out",     "notnull",  "const",
    "or",       "and",       "not",      "is",       "import",    "class",   "interface", "enum",   "annotation",
    "extends",  "implements", "final",   "static",   "native",    "abstract", "public",  "protected", "private",
    "package",  "override",  "readonly", "writeonly", "operator", "property", "signal",  "event",    "emit",
    "get",      "set",       "this",     "super",    "if",        "elif",    "else",    "match",    "case",
    "default",  "for",       "to",       "step",     "in",        "while",   "break",   "continue", "assert",
    "return",   "try",       "catch",    "finally",  "throws",    "throw"};

constexpr std::string_view stringColour = "\033[32m";
constexpr std::string_view numberColour = "\033[33m";
constexpr std::string_view keywordColour = "\033[96m";
constexpr std::string_view commentColour = "\033[90m";
// Resets every terminal attribute, not just the last colour, so coloured spans cannot be nested.
constexpr std::string_view colourReset = "\033[0m";

// Plain range tests do not depend on the locale and accept negative char values, which
// std::isdigit does not. Bytes of non-ASCII characters therefore never count as letters or digits.
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isWordStart(char c) { return isAsciiLetter(c) || c == '_' || c == '$'; }
bool isWordPart(char c) { return isWordStart(c) || isAsciiDigit(c); }
bool isHexDigit(char c) { return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Returns the first position whose character is refused, or the text's size; a position already at
// the end comes back unchanged.
template <class Predicate>
std::size_t skipWhile(std::string_view text, std::size_t position, Predicate accepts) {
  while (position < text.size() && accepts(text[position])) ++position;
  return position;
}

// The second argument may lie past the end, which gives false, so callers can probe ahead freely.
// lower must be a lowercase ASCII letter: 'u' - 'a' + 'A' is 117 - 97 + 65 = 85, 'U'.
bool isOneOf(std::string_view text, std::size_t position, char lower) {
  return position < text.size() && (text[position] == lower || text[position] == lower - 'a' + 'A');
}

// "u" optionally then "l"; "l" optionally then "u"; or one "j"; any case.
std::size_t skipIntegerSuffix(std::string_view text, std::size_t position) {
  if (isOneOf(text, position, 'u')) return isOneOf(text, position + 1, 'l') ? position + 2 : position + 1;
  if (isOneOf(text, position, 'l')) return isOneOf(text, position + 1, 'u') ? position + 2 : position + 1;
  if (isOneOf(text, position, 'j')) return position + 1;
  return position;
}

} // namespace

bool isHighlightedKeyword(std::string_view word) {
  for (const std::string_view keyword : highlightedKeywords) {
    if (keyword == word) return true;
  }
  return false;
}

// The prefixed forms return early, so they have no fraction, exponent or f suffix. For 0xFFul the
// digits end at 4 and the suffix at 6; a bare 0x ends at 2.
std::size_t scanNumberSpan(std::string_view text, std::size_t start) {
  const auto digitOrSeparator = [](char c) { return isAsciiDigit(c) || c == '_'; };
  if (start + 1 < text.size() && text[start] == '0') {
    const char form = text[start + 1];
    if (form == 'x' || form == 'X') {
      return skipIntegerSuffix(text, skipWhile(text, start + 2, [](char c) { return isHexDigit(c) || c == '_'; }));
    }
    if (form == 'b' || form == 'B') {
      return skipIntegerSuffix(text, skipWhile(text, start + 2, [](char c) { return c == '0' || c == '1' || c == '_'; }));
    }
    if (form == 'o' || form == 'O') {
      return skipIntegerSuffix(text,
                               skipWhile(text, start + 2, [](char c) { return (c >= '0' && c <= '7') || c == '_'; }));
    }
  }
  std::size_t position = skipWhile(text, start, digitOrSeparator);
  bool isReal = false;
  // A fraction needs a digit after the point ("1.toString()" is no fraction).
  if (position + 1 < text.size() && text[position] == '.' && isAsciiDigit(text[position + 1])) {
    position = skipWhile(text, position + 1, digitOrSeparator);
    isReal = true;
  }
  // The exponent counts only if a digit follows the optional sign. In 1.5e-3f the position moves
  // from 3 to 6, and the suffix makes it 7; in 2e+ it stays at 1, leaving the e to be read as a
  // word.
  if (isOneOf(text, position, 'e')) {
    std::size_t digits = position + 1;
    if (digits < text.size() && (text[digits] == '+' || text[digits] == '-')) ++digits;
    if (digits < text.size() && isAsciiDigit(text[digits])) {
      position = skipWhile(text, digits, digitOrSeparator);
      isReal = true;
    }
  }
  if (isOneOf(text, position, 'f')) return position + 1;
  // A real number takes only j here, so 1.5u ends before the u, while 15u includes it.
  if (isReal) return isOneOf(text, position, 'j') ? position + 1 : position;
  return skipIntegerSuffix(text, position);
}

std::string highlightReplLine(std::string_view text) {
  std::string result;
  result.reserve(text.size() * 2);
  // Holds the quote character that opened the string, or 0 outside one; the other kind of quote
  // inside is ordinary text.
  char quote = 0;
  bool escaped = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    // Inside a string.
    if (quote != 0) {
      result += c;
      ++i;
      // The escape is tested first, so an escaped quote does not close the string and the second
      // of two backslashes does not escape what follows.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == quote) {
        quote = 0;
        result += colourReset;
      }
      continue;
    }
    // The comment runs to the end of the line.
    if (c == '#') {
      result += commentColour;
      result += text.substr(i);
      result += colourReset;
      break;
    }
    // A string opens.
    if (c == '"' || c == '\'') {
      result += stringColour;
      result += c;
      quote = c;
      ++i;
      continue;
    }
    // A number.
    if (isAsciiDigit(c)) {
      const std::size_t end = scanNumberSpan(text, i);
      result += numberColour;
      result += text.substr(i, end - i);
      result += colourReset;
      i = end;
      continue;
    }
    // A word.
    if (isWordStart(c)) {
      // Taking the whole word first keeps the 1 of x1 from being coloured as a number and the for
      // of format from matching a keyword.
      const std::size_t end = skipWhile(text, i, isWordPart);
      const std::string_view word = text.substr(i, end - i);
      if (isHighlightedKeyword(word)) {
        result += keywordColour;
        result += word;
        result += colourReset;
      } else {
        result += word;
      }
      i = end;
      continue;
    }
    // Anything else.
    result += c;
    ++i;
  }
  return result;
}

// The minimum length of 1 guarantees progress, even at a malformed byte. The bytes C3 A9 give one
// entry, a lone A9 also gives one, and joining the entries restores the text.
std::vector<std::string> splitUtf8Characters(std::string_view text) {
  std::vector<std::string> characters;
  std::size_t i = 0;
  while (i < text.size()) {
    // A well-formed character whole; any other byte alone.
    const std::size_t length = std::max<std::size_t>(1, utf8::wellFormedLengthAt(text, i));
    characters.emplace_back(text.substr(i, length));
    i += length;
  }
  return characters;
}

} // namespace zolv
