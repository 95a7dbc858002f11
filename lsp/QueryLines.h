// The scan that finds an embedded query's clause block above the cursor: a
// header line holding the word "query" and ":", then clause lines indented
// deeper. A clause being typed does not parse; the cursor line is rewritten
// into a complete placeholder clause of its kind so that the document does.
// Text scanning only, line by line upward from the cursor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zolv::compiler {
class AbstractNode;
namespace zql {
class QueryExpressionNode;
}
} // namespace zolv::compiler

namespace zolv::lsp {

// When the cursor line (text from lineStart to lineEnd, without its line
// break) lies in a query's clause block: the document with that line
// replaced by its placeholder clause, the 1-based line of the query's
// header, and true. False leaves both outputs alone.
bool rewriteQueryClauseLine(std::string_view text, std::size_t lineStart, std::size_t lineEnd, std::string &rewritten,
                            std::int32_t &headerLine);

// A trimmed line holding the whole word "query" followed by ":", or by a
// parenthesised argument list and ":".
bool isQueryHeaderLine(std::string_view line);

// A line whose first word (after trimming) begins a query clause.
bool isQueryClauseLine(std::string_view line);

// The first query node in the tree (children in order, then the blocks of
// try, else branches and property accessors) whose token lies on the
// 1-based line; null when there is none.
std::shared_ptr<compiler::zql::QueryExpressionNode>
findQueryExpressionOnLine(const std::shared_ptr<compiler::AbstractNode> &node, std::int32_t line);

} // namespace zolv::lsp
