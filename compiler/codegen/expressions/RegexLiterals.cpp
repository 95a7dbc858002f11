/*
 * Finds the slash that ends the pattern, copies the text before it unchanged and folds the letters
 * after it into flag bits, throwing a syntax error at the token as soon as something does not fit.
 */
#include "compiler/codegen/expressions/RegexLiterals.h"

#include "compiler/base/CompilerException.h"

#include <string_view>

namespace zolv::compiler {

namespace regex_literal_detail {

[[noreturn]] void raiseLiteralError(const TokenPtr &token, const std::string &message) {
  throw CompilerException(token, message, CompilerException::SyntaxErrorKind);
}

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

} // namespace regex_literal_detail

RegexLiteral parseRegexLiteral(const TokenPtr &token) {
  namespace rld = regex_literal_detail;
  if (!token || token->type != TokenTypes::REGEX) rld::raiseLiteralError(token, "Regex literal token expected");
  const std::string_view text = token->text;
  if (text.size() < 2 || text[0] != '/') rld::raiseLiteralError(token, "Invalid regex literal");
  // The closing slash: the first one no backslash escapes.
  std::size_t close = std::string_view::npos;
  bool escaped = false;
  // The scan starts after the opening slash. For /a\/b/i the backslash at 2 shields the slash at
  // 3, so close becomes 5, the pattern is a\/b with its backslash kept, and i is left as the flag
  // text.
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (escaped) {
      escaped = false;
    } else if (c == '\\') {
      escaped = true;
    } else if (c == '/') {
      close = i;
      break;
    }
  }
  if (close == std::string_view::npos) rld::raiseLiteralError(token, "Invalid regex literal");
  RegexLiteral literal;
  literal.pattern = std::string(text.substr(1, close - 1));
  std::string seen;
  for (const char flag : text.substr(close + 1)) {
    if (!rld::isAsciiLetter(flag)) rld::raiseLiteralError(token, "Invalid regex flag");
    // A repeated letter is skipped, so /a/ii gives the same flags as /a/i.
    if (seen.find(flag) != std::string::npos) continue;
    seen += flag;
    if (flag != 'i') rld::raiseLiteralError(token, std::string("Unsupported regex flag '") + flag + "'");
    literal.flags |= 1;
  }
  return literal;
}

} // namespace zolv::compiler
