/*
 * Works on raw declaration text by walking its characters and counting brackets, with no token
 * stream behind it. The functions share no state and can be called in any order; depths, quotes
 * and cut points are locals. matchesGenericParameterList finds a bracketed list and leaves its
 * splitting to splitGenericParameterNames, while stripLeadingAnnotations repeats scanAnnotation
 * until that refuses. Quotes are followed in scanAnnotation alone; elsewhere a bracket inside a
 * literal counts like any other.
 */
#include "compiler/sources/DeclarationTextScanners.h"

#include "compiler/sources/SourceLineClassifiers.h"

namespace zolv::compiler {

namespace declaration_scanner_detail {

bool isWordByte(char c) {
  // Only ASCII counts, whatever the locale, so a byte of a multi-byte UTF-8 character ends a word.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool isIdentifierStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

// One shared depth over (), <> and [].
void applySharedDepth(char c, int &depth) {
  // The kinds are not matched against each other: "(]" returns to the starting depth.
  if (c == '(' || c == '<' || c == '[') ++depth;
  else if (c == ')' || c == '>' || c == ']') --depth;
}

// Consumes an identifier at position; false when none starts there.
bool consumeIdentifier(std::string_view text, std::size_t &position) {
  // A refusal leaves position untouched, which callers use to retry or stop there.
  if (position >= text.size() || !isIdentifierStart(text[position])) return false;
  while (position < text.size() && isWordByte(text[position])) ++position;
  return true;
}

} // namespace declaration_scanner_detail

namespace dsd = declaration_scanner_detail;

// With marker " extends ", terminator " implements" and replacement "X", "class A<T extends B>
// extends C implements D" becomes "class A<T extends B> extends X implements D": the first marker
// sits at depth 1 and is passed over.
void replaceTopLevelClause(std::string &text, std::string_view marker, std::string_view replacement,
                           std::string_view terminator) {
  // Nothing to do.
  if (replacement.empty() || text.empty() || marker.empty()) return;
  // The marker at depth 0.
  int depth = 0;
  std::size_t s = 0;
  for (; s < text.size(); ++s) {
    // The depth is updated before the test, so a marker that itself starts with an opening bracket
    // is not found at depth 0.
    dsd::applySharedDepth(text[s], depth);
    if (depth == 0 && std::string_view(text).substr(s).starts_with(marker)) break;
  }
  if (s >= text.size()) return;
  // The end of the clause.
  const std::size_t start = s + marker.size();
  // The clause gets its own count, so a ':' or terminator inside its brackets stays part of it.
  int inner = 0;
  std::size_t q = start;
  for (; q < text.size(); ++q) {
    dsd::applySharedDepth(text[q], inner);
    if (inner != 0) continue;
    if (!terminator.empty() && std::string_view(text).substr(q).starts_with(terminator)) break;
    if (text[q] == ':') break;
  }
  // Replace it.
  text.replace(start, q - start, replacement);
}

void stripGenericArgumentsAfterName(std::string &text, std::string_view name) {
  if (name.empty()) return;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t b = text.find(name, pos);
    if (b == std::string::npos) return;
    const std::size_t c = b + name.size();
    if (c >= text.size()) return;
    std::size_t i = c;
    while (i < text.size() && isScanWhitespace(text[i])) ++i;
    if (i >= text.size() || text[i] != '<') {
      pos = c;
      continue;
    }
    // In "Box<Map<K, V>> b" the count runs 1, 2, 1, 0, so the last '>' closes the list and the
    // text becomes "Box b".
    int count = 0;
    std::size_t close = std::string::npos;
    for (std::size_t k = i; k < text.size(); ++k) {
      if (text[k] == '<') {
        ++count;
      } else if (text[k] == '>' && !(k > 0 && text[k - 1] == '-')) {
        if (--count == 0) {
          close = k;
          break;
        }
      }
    }
    // An unclosed list ends the work; lists removed earlier stay removed.
    if (close == std::string::npos) return;
    text.erase(i, close - i + 1);
    // The erased range starts at or after c, so c is still the end of the name and the search
    // moves forward.
    pos = c;
  }
}

// Turning other bytes into blanks reduces the whole-word test to a plain search: "foo(bar)" holds
// " bar " but not " ba ". The padding lets a word match at either end of the line. A word
// containing a dot cannot match.
bool lineContainsWord(std::string_view line, std::string_view word) {
  std::string padded;
  padded.reserve(line.size() + 2);
  padded.push_back(' ');
  for (const char c : line) padded.push_back(dsd::isWordByte(c) ? c : ' ');
  padded.push_back(' ');
  std::string needle;
  needle.reserve(word.size() + 2);
  needle.append(" ").append(word).append(" ");
  return padded.find(needle) != std::string::npos;
}

bool matchesGenericParameterList(std::string_view className, const std::vector<GenericParamSpec> &expected,
                                 std::string_view text, std::size_t position) {
  // Past the class name.
  if (position >= text.size()) return false;
  // The name is skipped by length without being compared, so position must already point at its
  // first character.
  position += className.size();
  if (position >= text.size()) return false;
  // The '<' after blanks.
  while (position < text.size() && isScanWhitespace(text[position])) ++position;
  if (position >= text.size() || text[position] != '<') return false;
  // Its closing '>'.
  int count = 0;
  std::size_t close = std::string_view::npos;
  for (std::size_t i = position; i < text.size(); ++i) {
    if (text[i] == '<') ++count;
    else if (text[i] == '>' && --count == 0) {
      close = i;
      break;
    }
  }
  if (close == std::string_view::npos) return false;
  // The names against the expectation.
  const std::string_view inner = trimScanWhitespace(text.substr(position + 1, close - position - 1));
  if (inner.empty()) return true;
  const std::vector<std::string> names = splitGenericParameterNames(inner);
  if (names.size() != expected.size()) return false;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Comparison is by order, and constraints and defaults play no part: "T extends Number"
    // matches an expected T. The splitter keeps "..." in the name while the expectation holds it
    // as a flag, hence the prefix.
    std::string want(trimScanWhitespace(expected[i].name));
    if (expected[i].variadic) want.insert(0, "...");
    if (names[i] != want) return false;
  }
  return true;
}

// "K extends Map<A, B>, ...R" gives "K" and "...R": the comma inside Map is at count 1, and each
// piece is kept only up to its first non-word byte.
std::vector<std::string> splitGenericParameterNames(std::string_view inner) {
  std::vector<std::string> names;
  auto takePiece = [&](std::string_view piece) {
    piece = trimScanWhitespace(piece);
    std::string kept;
    if (piece.starts_with("...")) {
      kept = "...";
      piece.remove_prefix(3);
    }
    std::size_t end = 0;
    while (end < piece.size() && dsd::isWordByte(piece[end])) ++end;
    kept.append(piece.substr(0, end));
    const std::string_view trimmedKept = trimScanWhitespace(kept);
    // Empty pieces are dropped, so "A,,B" yields two names.
    if (!trimmedKept.empty()) names.emplace_back(trimmedKept);
  };
  int count = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    if (inner[i] == '<') ++count;
    else if (inner[i] == '>') --count;
    else if (inner[i] == ',' && count == 0) {
      takePiece(inner.substr(start, i - start));
      start = i + 1;
    }
  }
  // The last piece has no comma after it to trigger the split.
  takePiece(inner.substr(start));
  return names;
}

// Position and both lists change only on success, so a caller can try this anywhere. The reported
// views are valid only as long as the caller's text.
bool scanAnnotation(std::size_t &position, std::string_view text, std::vector<std::string_view> *names,
                    std::vector<std::string_view> *texts) {
  // An '@'.
  const std::size_t at = position;
  if (at >= text.size() || text[at] != '@') return false;
  // The dotted name.
  std::size_t p = at + 1;
  if (!dsd::consumeIdentifier(text, p)) return false;
  // nameEnd follows complete parts only: for "@a.b." the name is "a.b", although p has passed the
  // final dot.
  std::size_t nameEnd = p;
  while (p < text.size() && text[p] == '.') {
    ++p;
    if (!dsd::consumeIdentifier(text, p)) break;
    nameEnd = p;
  }
  // Blanks and an optional argument list.
  std::size_t afterBlanks = p;
  while (afterBlanks < text.size() && isScanWhitespace(text[afterBlanks])) ++afterBlanks;
  if (afterBlanks < text.size() && text[afterBlanks] == '(') {
    int depth = 0;
    // Parentheses inside a quoted argument must not count, or "@A(")")" would end at the quoted
    // one.
    char quote = 0;
    bool escaped = false;
    std::size_t i = afterBlanks;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      if (quote != 0) {
        if (escaped) escaped = false;
        else if (c == '\\') escaped = true;
        else if (c == quote) quote = 0;
        continue;
      }
      if (c == '"' || c == '\'') quote = c;
      else if (c == '(') ++depth;
      else if (c == ')' && --depth == 0) break;
    }
    if (i >= text.size()) return false;  // position stays at the '@'
    p = i + 1;
  } else {
    p = afterBlanks;
  }
  // Report it.
  if (names != nullptr) names->push_back(text.substr(at + 1, nameEnd - at - 1));
  if (texts != nullptr) {
    // Without an argument list p already lies past the blanks, so they are trimmed off the
    // reported text.
    std::size_t end = p;
    while (end > at && isScanWhitespace(text[end - 1])) --end;
    texts->push_back(text.substr(at, end - at));
  }
  position = p;
  return true;
}

std::string_view stripLeadingAnnotations(std::string_view text, std::vector<std::string_view> *names,
                                         std::vector<std::string_view> *texts) {
  std::size_t position = 0;
  while (position < text.size() && isScanWhitespace(text[position])) ++position;
  bool any = false;
  // A malformed usage such as "@A(" stops the loop and remains at the front of the result.
  while (scanAnnotation(position, text, names, texts)) {
    any = true;
    while (position < text.size() && isScanWhitespace(text[position])) ++position;
  }
  return any ? text.substr(position) : text;
}

std::string cutAtTopLevelAssignment(std::string_view text) {
  int parentheses = 0;
  int angles = 0;
  int squares = 0;
  // Depths stop at zero so that the '>' of an arrow does no harm: "(Int) -> Int f = 1" is still at
  // depth 0 at its '=' and gives "(Int) -> Int f".
  auto lower = [](int &depth) {
    if (depth > 0) --depth;
  };
  std::size_t cut = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
    case '(': ++parentheses; break;
    case ')': lower(parentheses); break;
    case '<': ++angles; break;
    case '>': lower(angles); break;
    case '[': ++squares; break;
    case ']': lower(squares); break;
    case '=': {
      if (parentheses != 0 || angles != 0 || squares != 0) break;
      const char before = i > 0 ? text[i - 1] : '\0';
      const char after = i + 1 < text.size() ? text[i + 1] : '\0';
      // Both halves of "==" are rejected, the first by the character after it, the second by the
      // one before.
      if (before == '<' || before == '=' || before == '>' || before == '!' || after == '=') break;
      cut = i;
      break;
    }
    default: break;
    }
    // The break inside the switch leaves only the switch; a cut below text.size() is what ends the
    // loop.
    if (cut != text.size()) break;
  }
  return std::string(trimScanWhitespace(text.substr(0, cut)));
}

} // namespace zolv::compiler
