// What completion and go-to-definition start from: a client position turned
// into the cursor line's bytes, the text before the cursor split into a
// receiver and the identifier being typed, the receiver parsed inside the
// cursor line's Context, and the names of a type and all its ancestors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

namespace zolv::compiler {
class AbstractNode;
class Context;
class ExpressionNode;
class FileNode;
class Token;
} // namespace zolv::compiler

namespace zolv::lsp {

// The text before the cursor: the expression before the member separator
// ("." or "::"), trimmed, and the identifier characters right before the cursor.
struct MemberAccess {
  std::string receiver;
  std::string prefix;
};

// Qualified spellings (with and without generic arguments) and bare names
// (no package, generic arguments or instance suffix) of a type's hierarchy.
using TypeNameSet = std::unordered_set<std::string>;

// The byte range of the 0-based line, without its line feed and one carriage
// return before it; false when the text has no such line. The line after a
// final line feed exists and is empty.
bool lineBounds(std::string_view text, std::uint32_t line, std::size_t &start, std::size_t &end);

// The byte offset in the line of a position counted in UTF-16 units (each
// ill-formed part of the line one unit, U+FFFD, as a client decodes it; a
// sequence cut off by the line's end one unit a byte); a position inside a
// surrogate pair gives the offset of its character, one past the line's end
// gives the line's length.
std::size_t utf16ColumnToByteOffset(std::string_view line, std::uint32_t character);

// Fills prefix always, receiver only when a separator follows it; true when
// a non-empty receiver was found. Dotted chains and calls stay whole.
bool parseMemberAccess(std::string_view beforeCursor, MemberAccess &access);

// The text parsed whole as the document at path (its in-memory source first).
std::shared_ptr<compiler::FileNode> parseAnalysisSource(const std::string &path, const std::string &text);

// The Context of the "pass" placed at the 1-based line and column, and the
// class around it in className; null when no such statement is in the tree.
std::shared_ptr<compiler::Context> findPassContext(const std::shared_ptr<compiler::AbstractNode> &node,
                                                   std::int32_t line, std::int32_t column,
                                                   const std::string &enclosingClass, std::string &className);

// The receiver text parsed as the value of a declaration in a child Context
// of the given one; null when the declaration's value is not an expression.
std::shared_ptr<compiler::ExpressionNode> parseReceiverExpression(const std::string &path, const std::string &receiver,
                                                                  const std::shared_ptr<compiler::Context> &context);
// The type of a receiver text in the Context (inferExpressionType of its
// node, which is set; null when it does not parse). The receivers of a chain
// are typed first and each one's class loaded, so that the next step finds
// the members that class declares whatever earlier requests loaded.
std::string receiverTypeOf(const std::string &path, const std::string &receiver,
                           const std::shared_ptr<compiler::Context> &context,
                           std::shared_ptr<compiler::ExpressionNode> &node);

// The type and every ancestor (instance, resolved name, superclasses,
// interfaces), each visited once, in both sets.
void collectTypeHierarchyNames(const std::string &typeName, const std::shared_ptr<compiler::Context> &context,
                               const std::shared_ptr<compiler::Token> &token, TypeNameSet &qualified,
                               TypeNameSet &bare);
void addTypeNameForms(const std::string &typeName, TypeNameSet &qualified, TypeNameSet &bare);
// Whether a member owner belongs to the hierarchy: a qualified spelling, or
// an undotted name whose bare form is in the bare set.
bool isTypeInHierarchy(const std::string &owner, const TypeNameSet &qualified, const TypeNameSet &bare);
// The name without package, generic arguments or instance suffix.
std::string bareTypeName(std::string_view typeName);
// "Owner.member" split at its last dot; false without an inner dot.
bool splitAtLastDot(std::string_view name, std::string &owner, std::string &member);

} // namespace zolv::lsp
