// Go-to-definition's name search: the identifier under the cursor, its
// declaration among the locals and parameters in scope, the members of
// classes (through the type context and the class loader to other files and
// to the generic source behind a generated instance), top-level declarations
// and compiled symbols, and a declaring token turned into a client range.
#pragma once

#include "lsp/AnalysisService.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zolv::compiler {
class AbstractNode;
class Context;
class FileNode;
class Token;
} // namespace zolv::compiler

namespace zolv::lsp {

// The identifier at the cursor: its text and byte range in the line.
struct CursorWord {
  std::string text;
  std::size_t start = 0;
  std::size_t end = 0;  // one past the last byte
};

// The best declaring token found so far, its scope distance from the cursor
// Context and its line.
struct LocalDeclarationCandidate {
  std::shared_ptr<compiler::Token> token;
  std::int32_t distance = -1;
  std::int32_t line = -1;
};

// The identifier at the offset, or the one ending just before it.
std::optional<CursorWord> identifierAt(std::string_view line, std::size_t offset);

// Declarations and parameters named identifier, on or before the 1-based
// line, whose scope encloses the cursor's: the nearest scope wins, then the
// later line.
void findLocalDeclaration(const std::shared_ptr<compiler::AbstractNode> &node,
                          const std::shared_ptr<compiler::Context> &cursorContext, const std::string &identifier,
                          std::int32_t line, LocalDeclarationCandidate &best);

// The token of the member (or of the class itself, for its own name) of a
// top-level class with the same bare name.
std::shared_ptr<compiler::Token> findClassMemberToken(const std::shared_ptr<compiler::FileNode> &root,
                                                      const std::string &className, const std::string &member);
// The token of a top-level class or function of that name.
std::shared_ptr<compiler::Token> findTopLevelDeclarationToken(const std::shared_ptr<compiler::FileNode> &root,
                                                              const std::string &name);

// The client range of the token, as wide as the identifier; an empty path
// when the token places nothing.
DefinitionLocation locationOfToken(const std::shared_ptr<compiler::Token> &token, const std::string &identifier,
                                   const std::string &currentPath, const std::string &currentText);

// The class name to search and the file to search it in: a generated
// instance's members are looked up in its generic class's own source.
struct ClassSource {
  std::string className;
  std::string sourcePath;  // empty: the class has no source
};
ClassSource classSourceLocation(const std::string &className, const std::shared_ptr<compiler::Context> &context,
                                const std::shared_ptr<compiler::Token> &token);

// The source unit in a generated instance's header, or empty.
std::string genericSourceUnitOf(const std::string &path);
// The in-memory source of the path, else the file's bytes; empty when unreadable.
std::string readSourceText(const std::string &path);
// The type that declares the member for the class, or empty.
std::string declaringOwnerOf(const std::shared_ptr<compiler::Context> &context, const std::string &className,
                             const std::string &member, const std::shared_ptr<compiler::Token> &token);
bool isSamePath(const std::string &a, const std::string &b);
std::int32_t maxTokenLine(const std::shared_ptr<compiler::AbstractNode> &node);
std::uint32_t utf16Length(std::string_view text);

} // namespace zolv::lsp
