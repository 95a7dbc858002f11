/*
 * Reads the tokens of IR text by scanning characters, without building a parse tree. The functions
 * hold no state: each takes a view and a position and returns a view into the same text, so
 * results live only as long as that text. Positions beyond the end give an empty view, npos or
 * false, or are clamped, and do not throw. Only readOperandToken moves its caller's cursor, which
 * lets operands be read one after another.
 */
#include "compiler/codegen/ir/IrLineScanning.h"

#include <array>
#include <cstring>

namespace zolv::compiler::zir {

namespace linescan {

// Letters, digits, '$', '-', '.' and '_': the characters of an unquoted name.
constexpr std::array<bool, 256> kSymbolRunChars = [] {
  // Filled at compile time, so symbolAt needs one lookup per character.
  std::array<bool, 256> table{};
  for (int c = 'a'; c <= 'z'; ++c) table[c] = true;
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = true;
  for (int c = '0'; c <= '9'; ++c) table[c] = true;
  // The cast matters where char is signed: a byte above 127 would otherwise become a negative
  // index.
  for (char c : {'$', '-', '.', '_'}) table[static_cast<unsigned char>(c)] = true;
  return table;
}();


// Narrower than the table above: '-' is not accepted, and '.' only on request.
bool isNameChar(char c, bool acceptDot) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         (acceptDot && c == '.');
}

std::string_view nameAfterAt(std::string_view text, std::size_t atPosition, bool acceptDot) {
  // The character at atPosition is skipped unchecked, so the caller must have found the '@'. With
  // '.' accepted, "@.str.1 =" gives ".str.1"; without it the name is empty.
  if (atPosition >= text.size()) return {};
  std::size_t end = atPosition + 1;
  while (end < text.size() && isNameChar(text[end], acceptDot)) ++end;
  return text.substr(atPosition + 1, end - atPosition - 1);
}

}  // namespace linescan

std::string_view trimIrSpace(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && isIrBlank(text[begin])) ++begin;
  while (end > begin && isIrBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::size_t findText(std::string_view text, std::string_view pattern, std::size_t from) {
  // from may equal the size, where an empty pattern still matches. The check also keeps the
  // subtraction below from wrapping.
  if (from > text.size()) return std::string_view::npos;
  if (pattern.empty()) return from;
  const void *match = memmem(text.data() + from, text.size() - from, pattern.data(), pattern.size());
  return match == nullptr ? std::string_view::npos : static_cast<std::size_t>(static_cast<const char *>(match) - text.data());
}

void findSymbolTexts(std::string_view text, std::span<const std::string_view> patterns, std::span<bool> found) {
  // Counts the patterns still unseen, so the walk ends as soon as the last one turns up instead of
  // reading the rest of the text.
  std::size_t missing = patterns.size();
  for (std::size_t i = 0; i < patterns.size(); ++i) found[i] = false;
  const char *const end = text.data() + text.size();
  // at is below end whenever memchr runs, and the increment steps past the '@' just examined.
  for (const char *at = text.data(); missing != 0 && at != end; ++at) {
    at = static_cast<const char *>(std::memchr(at, '@', static_cast<std::size_t>(end - at)));
    if (at == nullptr) break;
    const std::string_view rest(at, static_cast<std::size_t>(end - at));
    for (std::size_t i = 0; i < patterns.size(); ++i) {
      // The character after the '@' first: most names differ there.
      const std::string_view pattern = patterns[i];
      // A pattern of "@" alone has no second character to compare and goes straight to
      // starts_with.
      if (found[i] || (pattern.size() > 1 && (rest.size() < 2 || pattern[1] != rest[1])) || !rest.starts_with(pattern))
        continue;
      found[i] = true;
      --missing;
    }
  }
}

std::size_t skipSpacesAndTabs(std::string_view text, std::size_t from) {
  while (from < text.size() && (text[from] == ' ' || text[from] == '\t')) ++from;
  return from;
}

std::string_view symbolAt(std::string_view text, std::size_t position) {
  position = skipSpacesAndTabs(text, position);
  if (position >= text.size() || (text[position] != '%' && text[position] != '@')) return {};
  const std::size_t start = position;
  if (position + 1 < text.size() && text[position + 1] == '"') {
    std::size_t end = position + 2;
    while (end < text.size() && !(text[end] == '"' && text[end - 1] != '\\')) ++end;
    if (end < text.size()) ++end;  // the closing quote
    return text.substr(start, end - start);
  }
  std::size_t end = position + 1;
  while (end < text.size() && linescan::kSymbolRunChars[static_cast<unsigned char>(text[end])]) ++end;
  // A lone sigil is not a symbol.
  if (end == position + 1) return {};
  return text.substr(start, end - start);
}

std::string_view readOperandToken(std::string_view text, std::size_t &cursor) {
  cursor = skipSpacesAndTabs(text, cursor);
  const std::size_t start = cursor;
  int angle = 0;
  int square = 0;
  int brace = 0;
  // Depths are updated before the stop test, so the blanks in "[4 x i8]* @s" do not end the token,
  // which is "[4 x i8]*". A closing bracket without an opener leaves its depth at 0.
  for (; cursor < text.size(); ++cursor) {
    const char c = text[cursor];
    if (c == '<') ++angle;
    else if (c == '>' && angle > 0) --angle;
    else if (c == '[') ++square;
    else if (c == ']' && square > 0) --square;
    else if (c == '{') ++brace;
    else if (c == '}' && brace > 0) --brace;
    if (angle == 0 && square == 0 && brace == 0 && (isIrBlank(c) || c == '(' || c == ',')) break;
  }
  return text.substr(start, cursor - start);
}

std::string_view wordBefore(std::string_view text, std::size_t position) {
  // Positions past the end are treated as the end.
  if (position > text.size()) position = text.size();
  std::size_t end = position;
  while (end > 0 && isIrBlank(text[end - 1])) --end;
  std::size_t begin = end;
  while (begin > 0 && !isIrBlank(text[begin - 1])) --begin;
  return text.substr(begin, end - begin);
}

bool startsWithWord(std::string_view text, std::size_t position, std::string_view word) {
  if (position > text.size() || text.substr(position).substr(0, word.size()) != word) return false;
  const std::size_t after = position + word.size();
  // The following character decides: "call" matches in "call void" but not in "callbr".
  return after == text.size() || isIrBlank(text[after]) || text[after] == '(';
}

std::string_view readSymbolName(std::string_view text, std::size_t atPosition) {
  return linescan::nameAfterAt(text, atPosition, false);
}

std::string_view readGlobalName(std::string_view text, std::size_t atPosition) {
  return linescan::nameAfterAt(text, atPosition, true);
}

}  // namespace zolv::compiler::zir
