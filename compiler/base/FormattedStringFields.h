// The bounds of an embedded expression of a formatted-string literal
// (f"{x:8.3f}"): one scan, shared by the lowering of f-strings, by the
// decoding of their escapes, by the generic instance generator, which
// rewrites the type parameters named in them, and by the query front end,
// which finds the aliases named in them. The scan starts just after the
// field's "{"; quoted text inside the field (single, double or back quotes,
// each also tripled, with backslash escapes) is skipped, nested braces are
// counted, and the format specifier starts at the first colon outside
// quotes, parentheses, brackets and nested braces.
#pragma once

#include <cstddef>
#include <string_view>

namespace zolv::formatted_string_fields {

struct FieldBounds {
  // The "}" that closes the field; npos when none does.
  std::size_t close = std::string_view::npos;
  // The colon before the format specifier; npos when there is none.
  std::size_t colon = std::string_view::npos;
};

inline bool isFieldQuote(char c) { return c == '"' || c == '\'' || c == '`'; }

inline FieldBounds fieldBounds(std::string_view text, std::size_t start) {
  FieldBounds bounds;
  char quote = 0;
  bool escape = false;
  bool triple = false;
  int braces = 0;
  int parens = 0;
  int brackets = 0;
  for (std::size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (escape) {
        escape = false;
      } else if (c == '\\') {
        escape = true;
      } else if (c == quote) {
        if (!triple) {
          quote = 0;
        } else if (i + 2 < text.size() && text[i + 1] == quote && text[i + 2] == quote) {
          quote = 0;
          i += 2;
        }
      }
      continue;
    }
    if (isFieldQuote(c)) {
      quote = c;
      triple = i + 2 < text.size() && text[i + 1] == c && text[i + 2] == c;
      if (triple) i += 2;
      continue;
    }
    switch (c) {
    case '{': ++braces; break;
    case '}':
      if (braces == 0) {
        bounds.close = i;
        return bounds;
      }
      --braces;
      break;
    case '(': ++parens; break;
    case ')': if (parens > 0) --parens; break;
    case '[': ++brackets; break;
    case ']': if (brackets > 0) --brackets; break;
    case ':':
      if (braces == 0 && parens == 0 && brackets == 0 && bounds.colon == std::string_view::npos) bounds.colon = i;
      break;
    default: break;
    }
  }
  bounds.colon = std::string_view::npos;
  return bounds;
}

// Each embedded expression of a formatted-string literal as written (prefix
// and quotes included): visit(start, end) with the offsets of its text, from
// the character after its "{" to the colon of its format specifier or to its
// closing "}". Nothing for a literal without the f prefix; the scan ends at a
// field left open.
template <typename Visit> void forEachFormattedField(std::string_view literal, Visit &&visit) {
  std::size_t quote = 0;
  while (quote < literal.size() && quote < 2 && (literal[quote] == 'f' || literal[quote] == 'r')) ++quote;
  if (quote >= literal.size() || literal[quote] != '"' || literal.substr(0, quote).find('f') == std::string_view::npos) {
    return;
  }
  for (std::size_t i = quote + 1; i < literal.size(); ++i) {
    if (literal[i] == '\\') {
      ++i;
      continue;
    }
    if (literal[i] != '{') continue;
    const FieldBounds bounds = fieldBounds(literal, i + 1);
    if (bounds.close == std::string_view::npos) return;
    visit(i + 1, bounds.colon == std::string_view::npos ? bounds.close : bounds.colon);
    i = bounds.close;
  }
}

} // namespace zolv::formatted_string_fields
