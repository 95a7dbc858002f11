// Helpers shared by the block, statement and declaration parsers of
// TreeGenerator. Not part of the parser's interface.
#pragma once

#include "compiler/syntax/DeclarationRules.h"
#include "compiler/base/Token.h"
#include "compiler/syntax/TokenRuns.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

class AbstractNode;
class AnnotationNode;
class AssertNode;
class ExpressionNode;
class TryCatchNode;
class ClassNode;
class Context;
class Tokenizer;
class TreeGenerator;

[[noreturn]] void raiseSyntax(const TokenPtr &token, const std::string &message);
[[noreturn]] void raiseType(const TokenPtr &token, const std::string &message);
// A statement whose value is missing: "Expected an expression after '" + the
// operator + "'" when the token is the "=" or compound assignment that the
// line ends with, else "Operator requires operands".
[[noreturn]] void raiseMissingValue(const TokenPtr &token);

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

// The expression statement of a name followed by "[" that assigns nothing:
// no member-assignment lowering, with the collection refinement.
void parseIndexedExpressionStatement(TreeGenerator &generator, const std::shared_ptr<AbstractNode> &block,
                                     const TokenPtr &first, const TokenPtr &follower);
// The statements that begin with a name and a follower: "a, b = value",
// "name {...}" and "name[...] ..." (the follower is read).
void parseUnpackingAssignment(TreeGenerator &generator, const std::shared_ptr<AbstractNode> &block,
                              const TokenPtr &first);
void parseBraceLiteralBinding(TreeGenerator &generator, const std::shared_ptr<AbstractNode> &block,
                              const TokenPtr &nameToken);
void parseIndexedStatement(TreeGenerator &generator, const std::shared_ptr<AbstractNode> &block,
                           const TokenPtr &nameToken, const TokenPtr &openBracket);
// The emit statement after its "emit" token; appends the lowered call.
void parseEmitStatement(TreeGenerator &generator, const std::shared_ptr<AbstractNode> &block, const TokenPtr &emitToken);

// A name that the scope or an enclosing block of the same function already
// declares: the TypeError "Variable \"" + name + "\" is already declared in an
// enclosing scope and cannot be redefined.", at a copy of the token carrying the name.
void checkEnclosingRedefinition(const std::shared_ptr<Context> &scope, const TokenPtr &token, const std::string &name);

// ---- For and try statements ---------------------------------------------------------------------

// The token after a header's ':' must begin a new line (a line end or a comment).
void requireBlockOnNewLine(TreeGenerator &generator);
// What the bound check of a counted loop knows of its first variable.
struct LoopBoundFacts {
  bool hasExplicitType = false;
  std::string writtenType;
};
// A constant start or end value outside the range of the loop variable's
// explicit integer type: a TypeError at the value.
void checkForBoundFits(const LoopBoundFacts &facts, const std::shared_ptr<ExpressionNode> &bound);

// Resource types of a try statement: whether a type says too little to close
// the resource by; the class a written name resolves to (false, out
// unchanged, when it is unknown or fails to load); the type of a resource
// written without one.
bool needsResourceTypeRefinement(std::string_view type);
bool resolveResourceTypeName(TreeGenerator &generator, const std::shared_ptr<Context> &scope, const std::string &name,
                             const TokenPtr &token, const TokenPtr &tryToken, std::string &out);
std::string inferResourceType(TreeGenerator &generator, const std::shared_ptr<Context> &scope,
                              const std::shared_ptr<ExpressionNode> &initializer, const TokenRun &tokens,
                              const TokenPtr &tryToken);
// Settles a resource's type, declares or reuses its variable and records it on the statement.
void declareTryResource(TreeGenerator &generator, TryCatchNode &node, const std::shared_ptr<Context> &statementScope,
                        const std::shared_ptr<Context> &blockScope, const std::string &name,
                        const std::shared_ptr<ExpressionNode> &initializer, const TokenRun &tokens,
                        const TokenPtr &position, const std::string &declaredType);

// ---- assert ------------------------------------------------------------------------------------------

// The rest of the assert token's source line after the keyword, trimmed;
// empty when the line cannot be had.
std::string assertSourceText(const TokenPtr &token);
// The condition and the optional message of an assert, from its parsed
// expression: a top-level "," of two operands separates them; any other ","
// is refused at the assert token.
void addAssertOperands(AssertNode &node, const std::shared_ptr<ExpressionNode> &expression,
                       const TokenPtr &assertToken);
// The arguments of a call: the run split at top-level commas, each part
// parsed in the Context; empty parts are dropped.
std::vector<std::shared_ptr<ExpressionNode>> splitCallArguments(TreeGenerator &generator, const TokenRun &run,
                                                                const std::shared_ptr<Context> &context,
                                                                const TokenPtr &positionToken);

// A type declaration from its keyword on, with the modifiers already read;
// appended to the parent.
std::shared_ptr<ClassNode> declareType(TreeGenerator &generator, const std::shared_ptr<AbstractNode> &parent,
                                       std::vector<std::string> modifiers, const TokenPtr &keyword,
                                       std::uint32_t level, std::vector<std::shared_ptr<AnnotationNode>> &annotations);


} // namespace zolv::compiler
