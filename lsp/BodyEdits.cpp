/*
 * Cuts a document into top-level lines and function bodies, then compares two texts to tell which
 * lines an edit left alone. outlineDocument makes one pass and puts a placeholder in the outline
 * for each body, so texts that differ only inside such bodies have equal outlines.
 * linesOfUnchangedDefinitions needs that equality before it pairs the bodies by index, and it asks
 * bodyStaysLocal about both versions of each changed body.
 */
#include "lsp/BodyEdits.h"

#include <array>

namespace zolv::lsp {

namespace body_edits_detail {

bool isBlankLine(std::string_view line) {
  for (const char c : line) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  }
  return true;
}

// A line that starts in the first column: a new top-level item.
bool startsTopLevelItem(std::string_view line) {
  // The blank check is needed because an empty line starts with its line feed, not with a space;
  // without it a blank line would end a function body.
  return !line.empty() && line[0] != ' ' && line[0] != '\t' && !isBlankLine(line);
}

// "def name(...) ... :" on one line, the name without generic parameters.
bool isOneLineFunctionHeader(std::string_view line) {
  if (!line.starts_with("def ")) return false;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
    line.remove_suffix(1);
  if (line.empty() || line.back() != ':') return false;
  const std::size_t open = line.find('(');
  if (open == std::string_view::npos) return false;
  // "def area(int w):" gives open = 8 and the name "area"; "def map<T>(T x):" is refused for its
  // "<", so its lines stay in the outline.
  const std::string_view name = line.substr(4, open - 4);
  return name.find_first_of("<[") == std::string_view::npos;
}

bool isWordByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

} // namespace body_edits_detail

DocumentOutline outlineDocument(std::string_view text) {
  DocumentOutline result;
  std::size_t at = 0;
  std::size_t line = 0;
  // The open function body: its first byte and line.
  bool inBody = false;
  std::size_t bodyStart = 0;
  std::size_t headerLine = 0;
  auto closeBody = [&](std::size_t end, std::size_t endLine) {
    if (!inBody) return;
    result.bodies.push_back(FunctionBodySpan{headerLine, endLine, text.substr(bodyStart, end - bodyStart)});
    result.outline += "B\n";
    inBody = false;
  };
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    end = end == std::string_view::npos ? text.size() : end + 1;
    const std::string_view current = text.substr(at, end - at);
    ++line;
    if (body_edits_detail::startsTopLevelItem(current)) {
      // Runs before the line is appended, so the "B" precedes it. For the lines "def f():", "  x",
      // "y" the body gets headerLine 1 and endLine 3, and the outline reads "Ldef f():", "B",
      // "Ly".
      closeBody(at, line);
      result.outline += 'L';
      result.outline += current;
      if (body_edits_detail::isOneLineFunctionHeader(current)) {
        inBody = true;
        bodyStart = end;
        headerLine = line;
      }
    } else if (!inBody) {
      result.outline += 'L';
      result.outline += current;
    }
    at = end;
  }
  closeBody(text.size(), line + 1);
  result.lineCount = line;
  return result;
}

bool bodyStaysLocal(std::string_view body) {
  // Declarations, imports and modifiers that only a declaration takes.
  static constexpr std::array<std::string_view, 18> words = {
      "def",    "class",  "interface", "enum",     "annotation", "lambda", "query",  "yield", "async",
      "await",  "import", "package",   "static",   "native",     "property", "event", "signal", "operator"};
  std::size_t at = 0;
  // Compares whole words, so "define" passes, but strings and comments get no exception: a "def"
  // inside one also yields false.
  while (at < body.size()) {
    if (!body_edits_detail::isWordByte(body[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < body.size() && body_edits_detail::isWordByte(body[end])) ++end;
    const std::string_view word = body.substr(at, end - at);
    for (const std::string_view reserved : words) {
      if (word == reserved) return false;
    }
    at = end;
  }
  return true;
}

std::vector<bool> linesOfUnchangedDefinitions(std::string_view oldText, std::string_view newText) {
  const DocumentOutline before = outlineDocument(oldText);
  const DocumentOutline after = outlineDocument(newText);
  if (before.outline != after.outline || before.bodies.size() != after.bodies.size()) return {};
  // Two extra slots: index 0, and the line after the last, which endLine can name.
  std::vector<bool> lines(after.lineCount + 2, true);
  lines[0] = false;
  for (std::size_t i = 0; i < after.bodies.size(); ++i) {
    const FunctionBodySpan &old = before.bodies[i];
    const FunctionBodySpan &now = after.bodies[i];
    if (old.body == now.body) continue;
    if (!bodyStaysLocal(old.body) || !bodyStaysLocal(now.body)) return {};
    for (std::size_t line = now.headerLine; line < now.endLine && line < lines.size(); ++line) lines[line] = false;
  }
  return lines;
}

} // namespace zolv::lsp
