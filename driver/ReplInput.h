// The text rules of the interactive loop: when a line leaves brackets or a
// block comment open, where a line's comment starts, and the rewriting of an
// assignment from the input function into an assignment of a line read at
// once from the console.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace zolv {

// The open brackets and block comment carried across the lines of a bracket
// run. Open when any counter is above 0 or a block comment is open.
struct LineContinuationState {
  std::int32_t openParens = 0;
  std::int32_t openBrackets = 0;
  std::int32_t openBraces = 0;
  bool inBlockComment = false;

  // Advances the counters and the comment flag over one text; quotes and
  // line comments are followed within the text only.
  void scan(std::string_view text);
  bool isOpen() const { return openParens > 0 || openBrackets > 0 || openBraces > 0 || inBlockComment; }
};

// The text before the first '#' outside quotes (trailing blanks kept); the
// whole text when there is none. A backslash escapes the next character.
std::string stripLineComment(std::string_view text);

// Backslash escapes of quotes, backslash, n, r and t resolved; any other
// backslash is copied.
std::string unescapeStringText(std::string_view text);
// Tab, line feed, carriage return, double quote and backslash written as
// escapes.
std::string escapeStringText(std::string_view text);

// "name = input()" or "name = input(\"prompt\")" (one string literal, nothing
// else on the right side): writes the prompt to `out`, reads one line from
// `in` and returns "name = \"<the line, escaped>\"". Every other line is
// returned unchanged.
std::string rewriteInputAssignment(const std::string &line, std::istream &in, std::ostream &out);
// The same on standard input and output.
std::string rewriteInputAssignment(const std::string &line);

} // namespace zolv
