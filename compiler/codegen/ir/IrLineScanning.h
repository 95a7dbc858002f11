// The lexical helpers that read IR text lines: blanks, symbols, operand
// tokens and words. Shared by the module model, the module output stream,
// module finishing and the JIT dependency scan. All work on views and never
// allocate.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace zolv::compiler::zir {

// Space, tab, line feed, vertical tab, form feed, carriage return.
constexpr bool isIrBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
// The blanks between tokens of one line: the IR blanks without line feed.
constexpr bool isLineBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

// The first position at or after `from` where `pattern` begins, or npos, as
// std::string_view::find says (an empty pattern is found at `from` when it
// lies within the text). Faster on IR text, where the '@', '%' or space a
// pattern begins with recurs every few bytes.
std::size_t findText(std::string_view text, std::string_view pattern, std::size_t from = 0);

// For each pattern (each non-empty and beginning with '@'), whether the text
// holds it anywhere: found[i] = findText(text, patterns[i]) != npos, answered
// in one walk over the text's '@'s rather than one search of the whole text
// per pattern. found holds one entry per pattern.
void findSymbolTexts(std::string_view text, std::span<const std::string_view> patterns, std::span<bool> found);

// The view without IR blanks at both ends.
std::string_view trimIrSpace(std::string_view text);

// Position of the first character at or after `from` that is neither a space
// nor a tab.
std::size_t skipSpacesAndTabs(std::string_view text, std::size_t from);

// The "%" or "@" symbol at `position` (after spaces and tabs): a quoted name
// with both quotes (a quote after a backslash does not end it), or the sigil
// and a non-empty run of letters, digits, '$', '-', '.' and '_'. Empty when
// there is none.
std::string_view symbolAt(std::string_view text, std::size_t position);

// From `cursor` (after spaces and tabs), the characters up to an IR blank, '('
// or ',' outside <>, [] and {}; the cursor is left on the stopping character.
std::string_view readOperandToken(std::string_view text, std::size_t &cursor);

// The run of non-blank characters that ends before the blanks in front of
// `position`.
std::string_view wordBefore(std::string_view text, std::size_t position);

// The text at `position` begins with `word`, followed by the end, an IR blank
// or '('.
bool startsWithWord(std::string_view text, std::size_t position, std::string_view word);

// The run of [A-Za-z0-9_$] directly after an '@' at `atPosition`; empty when
// there is none. readGlobalName also accepts '.' (string constants).
std::string_view readSymbolName(std::string_view text, std::size_t atPosition);
std::string_view readGlobalName(std::string_view text, std::size_t atPosition);

}  // namespace zolv::compiler::zir
