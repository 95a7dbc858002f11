/*
 * Lets a query clause that is still being typed parse, by scanning raw text rather than a tree.
 * From the cursor line the scan climbs through ever shallower clause lines to the query's header,
 * then copies the document with the cursor line swapped for a minimal clause that starts with the
 * same word where one is defined for it. The header's line number comes back with the copy, so
 * that once the copy is parsed, the tree search can pick out the query node whose token sits on
 * that line. No state is kept between calls, and the one shared table is constant.
 */
#include "lsp/QueryLines.h"

#include "compiler/base/Token.h"
#include "compiler/codegen/nodes/AbstractNode.h"
#include "compiler/codegen/statements/BlockNode.h"
#include "compiler/codegen/statements/IfNode.h"
#include "compiler/codegen/statements/PropertyNode.h"
#include "compiler/codegen/statements/TryCatchNode.h"
#include "query/QueryExpressionNode.h"

#include <algorithm>
#include <array>

namespace zolv::lsp {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isTrimmed(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isWordByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool isWhitespace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Counts bytes, so a tab weighs the same as one space. The upward scan compares these counts
// directly.
std::size_t indentationOf(std::string_view line) {
  std::size_t count = 0;
  while (count < line.size() && isBlank(line[count])) ++count;
  return count;
}

// An empty line counts as blank too, since all_of holds for an empty range.
bool isBlankLine(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return isTrimmed(c); });
}

std::string_view trimmed(std::string_view line) {
  while (!line.empty() && isTrimmed(line.front())) line.remove_prefix(1);
  while (!line.empty() && isTrimmed(line.back())) line.remove_suffix(1);
  return line;
}

// The trimmed line up to its first blank or tab.
std::string_view firstWord(std::string_view line) {
  const std::string_view text = trimmed(line);
  // Only a space or tab ends the word: "where x" gives "where", but "where(x)" comes back whole
  // and so matches no clause word.
  const std::size_t end = text.find_first_of(" \t");
  return end == std::string_view::npos ? text : text.substr(0, end);
}

// The clause words, in one table that never changes.
constexpr std::array<std::string_view, 16> queryClauseWords = {
    "select", "from", "join", "left", "inner", "right", "full", "cross",
    "where",  "group", "having", "order", "offset", "limit", "and", "or",
};

// The index of the ")" that closes the "(" at open, or npos; quoted parts
// (", ' or `, with backslash escapes) do not count.
std::size_t closingParenthesis(std::string_view line, std::size_t open) {
  int depth = 0;
  char quote = 0;
  for (std::size_t at = open; at < line.size(); ++at) {
    const char c = line[at];
    if (quote != 0) {
      if (c == '\\') {
        // Skips the escaped character, so that \" does not end the quoted part. A backslash at the
        // very end moves the index past the line, and the loop condition then stops.
        ++at;
      } else if (c == quote) {
        quote = 0;
      }
      continue;
    }
    if (c == '"' || c == '\'' || c == '`') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      // The scan starts on the opening parenthesis itself, so depth is 1 while only that one is
      // open. In "(a(b))" from 0, depth is 2 at index 2, back to 1 after index 4, and index 5 is
      // returned.
      if (depth == 1) return at;
      --depth;
    }
  }
  return std::string_view::npos;
}

std::size_t skipWhitespace(std::string_view line, std::size_t at) {
  while (at < line.size() && isWhitespace(line[at])) ++at;
  return at;
}

// The placeholder clause of the cursor line's kind.
std::string replacementFor(std::string_view cursorLine) {
  // The original indentation bytes are kept, so the placeholder stays in the same block as the
  // line it replaces.
  std::string out(cursorLine.substr(0, indentationOf(cursorLine)));
  const std::string_view word = firstWord(cursorLine);
  if (word == "where" || word == "having" || word == "and" || word == "or") {
    out.append(word).append(" true");
  } else if (word == "select") {
    out += "select 0";
  } else if (word == "order") {
    out += "order by 0";
  } else if (word == "offset" || word == "limit") {
    out.append(word).append(" 0");
  } else {
    // Covers the remaining clause words, such as "from" or "join", as well as half-typed ones: "
    // whe" becomes "    true", while "    where u.na" becomes "    where true".
    out += "true";
  }
  return out;
}

} // namespace

// Tries every occurrence of the word until one fits. In "query_count = query:" the first is
// rejected for the "_" after it, and the second is accepted for its colon. Text after the colon is
// not looked at.
bool isQueryHeaderLine(std::string_view line) {
  constexpr std::string_view word = "query";
  if (line.size() <= 4) return false;
  for (std::size_t found = line.find(word); found != std::string_view::npos;
       found = line.find(word, found + word.size())) {
    const std::size_t after = found + word.size();
    // A whole word only: not "subquery", not "query_count".
    if (found > 0 && isWordByte(line[found - 1])) continue;
    if (after < line.size() && isWordByte(line[after])) continue;
    const std::size_t next = skipWhitespace(line, after);
    if (next >= line.size()) continue;
    if (line[next] == ':') return true;
    if (line[next] != '(') continue;
    const std::size_t close = closingParenthesis(line, next);
    // An argument list left open on this line rules out this occurrence only; the loop moves on to
    // the next.
    if (close == std::string_view::npos) continue;
    const std::size_t colon = skipWhitespace(line, close + 1);
    if (colon < line.size() && line[colon] == ':') return true;
  }
  return false;
}

bool isQueryClauseLine(std::string_view line) {
  const std::string_view word = firstWord(line);
  return std::find(queryClauseWords.begin(), queryClauseWords.end(), word) != queryClauseWords.end();
}

// The text must not be a view into the rewritten string, because it is still read after that
// string has been assigned.
bool rewriteQueryClauseLine(std::string_view text, std::size_t lineStart, std::size_t lineEnd, std::string &rewritten,
                            std::int32_t &headerLine) {
  // An indented, non-empty cursor line below another line.
  if (lineStart > text.size()) return false;
  // An end beyond the text is clamped. The check before it keeps substr from throwing on a start
  // that is out of range.
  const std::size_t end = std::min(lineEnd, text.size());
  if (end <= lineStart) return false;
  const std::string_view cursorLine = text.substr(lineStart, end - lineStart);
  const std::size_t depth = indentationOf(cursorLine);
  if (depth == 0 || lineStart == 0) return false;
  // Upward to the header; shallower lines on the way must be clauses.
  std::size_t threshold = depth;
  std::size_t current = lineStart;
  std::size_t headerStart = 0;
  for (;;) {
    // current is the start of a line, so the byte before it is the line feed that ends the line
    // above. Stepping over it gives that line's end.
    std::size_t aboveEnd = current;
    if (aboveEnd > 0 && text[aboveEnd - 1] == '\n') --aboveEnd;
    std::size_t aboveStart = 0;
    // Without this guard, aboveEnd - 1 would wrap around when the text begins with a line feed,
    // and rfind would search the whole text.
    if (aboveEnd > 0) {
      const std::size_t feed = text.rfind('\n', aboveEnd - 1);
      aboveStart = feed == std::string_view::npos ? 0 : feed + 1;
    }
    std::string_view above = text.substr(aboveStart, aboveEnd - aboveStart);
    if (!above.empty() && above.back() == '\r') above.remove_suffix(1);
    if (!isBlankLine(above)) {
      const std::size_t indentation = indentationOf(above);
      // Lines as deep as the threshold or deeper are passed over unchecked, as siblings or nested
      // content. With the cursor at 8, a "where" at 4 lowers the threshold to 4, and then only a
      // line indented less than 4 can be the header or end the search.
      if (indentation < threshold) {
        if (isQueryHeaderLine(trimmed(above))) {
          headerStart = aboveStart;
          break;
        }
        if (!isQueryClauseLine(above)) return false;
        threshold = indentation;
      }
    }
    // The first line of the text has been examined and no header was found.
    if (aboveStart == 0) return false;
    current = aboveStart;
  }
  // The document with the placeholder clause, and the header's line.
  rewritten.assign(text.substr(0, lineStart));
  rewritten += replacementFor(cursorLine);
  // The rest starts at the cursor line's own line break, and the placeholder holds none, so line
  // numbers are the same in both documents.
  rewritten.append(text.substr(end));
  headerLine = static_cast<std::int32_t>(1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(headerStart), '\n'));
  return true;
}

std::shared_ptr<compiler::zql::QueryExpressionNode>
findQueryExpressionOnLine(const std::shared_ptr<compiler::AbstractNode> &node, std::int32_t line) {
  using compiler::zql::QueryExpressionNode;
  // Lets the recursion pass optional blocks, such as an absent else branch, without testing them
  // first.
  if (!node) return nullptr;
  // A node is tested before its descendants, so of two nested queries on the same line the outer
  // one is returned.
  if (auto query = std::dynamic_pointer_cast<QueryExpressionNode>(node); query && query->token &&
                                                                         query->token->line == line) {
    return query;
  }
  for (const auto &child : node->children) {
    if (auto found = findQueryExpressionOnLine(child, line)) return found;
  }
  // These blocks are searched through their own fields, after the children, since the loop above
  // reaches only what is in children.
  if (const auto *tryNode = dynamic_cast<const compiler::TryCatchNode *>(node.get())) {
    if (auto found = findQueryExpressionOnLine(tryNode->tryBlock, line)) return found;
    for (const auto &clause : tryNode->catches) {
      if (auto found = findQueryExpressionOnLine(clause.block, line)) return found;
    }
    return findQueryExpressionOnLine(tryNode->finallyBlock, line);
  }
  if (const auto *ifNode = dynamic_cast<const compiler::IfNode *>(node.get())) {
    return findQueryExpressionOnLine(ifNode->elseBranch, line);
  }
  if (const auto *property = dynamic_cast<const compiler::PropertyNode *>(node.get())) {
    if (auto found = findQueryExpressionOnLine(property->getterBody, line)) return found;
    return findQueryExpressionOnLine(property->setterBody, line);
  }
  return nullptr;
}

} // namespace zolv::lsp
