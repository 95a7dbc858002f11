#include "driver/ReplInput.h"

#include <iostream>
#include <istream>
#include <ostream>

namespace zolv {

void LineContinuationState::scan(std::string_view text) {
  char quote = 0;
  bool tripleQuote = false;
  bool escaped = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    // A block comment ends only at "*/".
    if (inBlockComment) {
      if (c == '*' && next == '/') {
        inBlockComment = false;
        ++i;
      }
      continue;
    }
    // Inside a quote.
    if (quote != 0) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == quote) {
        if (!tripleQuote) {
          quote = 0;
        } else if (i + 2 < text.size() && text[i + 1] == quote && text[i + 2] == quote) {
          quote = 0;
          tripleQuote = false;
          i += 2;
        }
      }
      continue;
    }
    // A line comment runs to the next line end.
    if (c == '#') {
      const std::size_t lineEnd = text.find('\n', i);
      if (lineEnd == std::string_view::npos) break;
      i = lineEnd - 1;
      continue;
    }
    // A block comment opens.
    if (c == '/') {
      if (next == '*') {
        inBlockComment = true;
        ++i;
      }
      continue;
    }
    // Quotes.
    if (c == '"' || c == '\'') {
      quote = c;
      if (i + 2 < text.size() && text[i + 1] == c && text[i + 2] == c) {
        tripleQuote = true;
        i += 2;
      }
      continue;
    }
    if (c == '`') {
      quote = c;
      continue;
    }
    // Brackets; a closing one never takes its counter below 0.
    switch (c) {
    case '(': ++openParens; break;
    case ')': if (openParens > 0) --openParens; break;
    case '[': ++openBrackets; break;
    case ']': if (openBrackets > 0) --openBrackets; break;
    case '{': ++openBraces; break;
    case '}': if (openBraces > 0) --openBraces; break;
    default: break;
    }
  }
}

std::string stripLineComment(std::string_view text) {
  char quote = 0;
  bool escaped = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (escaped) {
      escaped = false;
      continue;
    }
    if (c == '\\') {
      escaped = true;
      continue;
    }
    if (quote != 0) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
      continue;
    }
    if (c == '#') return std::string(text.substr(0, i));
  }
  return std::string(text);
}

std::string unescapeStringText(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\\' || i + 1 >= text.size()) {
      result += c;
      continue;
    }
    switch (text[i + 1]) {
    case '"': result += '"'; break;
    case '\'': result += '\''; break;
    case '\\': result += '\\'; break;
    case 'n': result += '\n'; break;
    case 'r': result += '\r'; break;
    case 't': result += '\t'; break;
    default:
      // Any other escape stays as written; the next character is read anew.
      result += c;
      continue;
    }
    ++i;
  }
  return result;
}

std::string escapeStringText(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (const char c : text) {
    switch (c) {
    case '\t': result += "\\t"; break;
    case '\n': result += "\\n"; break;
    case '\r': result += "\\r"; break;
    case '"': result += "\\\""; break;
    case '\\': result += "\\\\"; break;
    default: result += c; break;
    }
  }
  return result;
}

namespace {

std::string_view trimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// The position of the first '=' outside quotes; a backslash skips the next
// character everywhere.
std::size_t findAssignment(std::string_view line) {
  char quote = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\\') {
      ++i;
      continue;
    }
    if (quote != 0) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
      continue;
    }
    if (c == '=') return i;
  }
  return std::string_view::npos;
}

// A whole string literal: its quote first and last, no unescaped quote of
// that kind between. The prompt text between the quotes goes to `inner`.
bool isWholeStringLiteral(std::string_view argument, std::string_view &inner) {
  if (argument.size() < 2) return false;
  const char quote = argument.front();
  if (quote != '"' && quote != '\'') return false;
  for (std::size_t i = 1; i < argument.size(); ++i) {
    if (argument[i] == '\\') {
      ++i;
      continue;
    }
    if (argument[i] == quote) {
      if (i + 1 != argument.size()) return false;
      inner = argument.substr(1, i - 1);
      return true;
    }
  }
  return false;
}

} // namespace

std::string rewriteInputAssignment(const std::string &line, std::istream &in, std::ostream &out) {
  // 1-2. The two sides of the first '=' outside quotes.
  const std::size_t equals = findAssignment(line);
  if (equals == std::string::npos) return line;
  const std::string_view left = trimBlanks(std::string_view(line).substr(0, equals));
  const std::string_view right = trimBlanks(std::string_view(line).substr(equals + 1));
  // 3-5. Only a right side that is exactly input() or input(<one literal>):
  // a longer expression that merely begins with "input" is ordinary code.
  constexpr std::string_view call = "input(";
  if (left.empty() || !right.starts_with(call) || !right.ends_with(")")) return line;
  const std::string_view argument = trimBlanks(right.substr(call.size(), right.size() - call.size() - 1));
  std::string_view literal;
  if (!argument.empty() && !isWholeStringLiteral(argument, literal)) return line;
  const std::string prompt = unescapeStringText(literal);
  if (!prompt.empty()) {
    out << prompt;
    out.flush();
  }
  // 6-7. One plain line, assigned as a string literal.
  std::string answer;
  std::getline(in, answer);
  return std::string(left) + " = \"" + escapeStringText(answer) + "\"";
}

std::string rewriteInputAssignment(const std::string &line) { return rewriteInputAssignment(line, std::cin, std::cout); }

} // namespace zolv
