// The reserved words: the process-wide set the scanner consults to tell a
// KEYWORD from an IDENTIFIER.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace zolv::compiler {

// The fixed list, in its specified order.
inline constexpr std::array<std::string_view, 67> reservedWordList = {
    "true",     "false",      "null",      "nan",      "nanf",     "inf",     "inff",      "as",
    "def",      "pass",       "out",       "notnull",  "const",    "or",      "and",       "not",
    "is",       "lambda",     "import",    "class",    "interface", "enum",   "annotation", "extends",
    "implements", "final",    "static",    "native",   "abstract", "public",  "protected", "private",
    "package",  "override",   "readonly",  "virtual",  "writeonly", "operator", "property", "signal",
    "event",    "emit",       "get",       "set",      "this",     "super",   "if",        "elif",
    "else",     "match",      "case",      "default",  "query",    "for",     "to",        "step",
    "in",       "while",      "break",     "continue", "assert",   "return",  "try",       "catch",
    "finally",  "throws",     "throw",
};

// Hash that lets the set be searched with a string view.
struct ReservedWordHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

using ReservedWordSet = std::unordered_set<std::string, ReservedWordHash, std::equal_to<>>;

// The process-wide set of the 67 reserved words. Built during start-up, before
// any tokenizer exists, and never changed: every thread reads it without a lock.
const ReservedWordSet &reservedWords();

// Exact, case-sensitive membership of the whole text.
bool isReservedWord(std::string_view text);

} // namespace zolv::compiler
