// Helpers shared by the block, statement and declaration parsers of
// TreeGenerator. Not part of the parser's interface.
#pragma once

#include "compiler/syntax/DeclarationRules.h"
#include "compiler/syntax/Token.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

class AbstractNode;
class AnnotationNode;
class ClassNode;
class Context;
class Tokenizer;
class TreeGenerator;

[[noreturn]] void raiseSyntax(const TokenPtr &token, const std::string &message);
[[noreturn]] void raiseType(const TokenPtr &token, const std::string &message);
// "this build cannot parse the statement '" + what + "'", at the token.
[[noreturn]] void raiseStatementUnavailable(const TokenPtr &token, std::string_view what);

// Non-empty names joined by single dots; a trailing dot is accepted when asked.
bool isDottedPath(std::string_view text, bool trailingDot);
// The dotted path of an import up to the line end: names joined by ".".
std::string readImportPath(Tokenizer &tokenizer);
// An expression statement whose first token (and follower, may be empty) were
// read; both are pushed back and the whole line is read as one expression.
void parseExpressionStatement(TreeGenerator &generator, const std::shared_ptr<AbstractNode> &block,
                              const TokenPtr &first, const TokenPtr &follower, bool refine);
// A statement that begins with a name token (an IDENTIFIER).
void parseNameStatement(TreeGenerator &generator, const std::shared_ptr<AbstractNode> &block, const TokenPtr &name,
                        std::uint32_t level);

// A type declaration from its keyword on, with the modifiers already read;
// appended to the parent.
std::shared_ptr<ClassNode> declareType(TreeGenerator &generator, const std::shared_ptr<AbstractNode> &parent,
                                       std::vector<std::string> modifiers, const TokenPtr &keyword,
                                       std::uint32_t level, std::vector<std::shared_ptr<AnnotationNode>> &annotations);

// A while loop on the keyword true whose body never breaks out of it.
bool isEndlessLoop(const std::shared_ptr<AbstractNode> &node);

} // namespace zolv::compiler
