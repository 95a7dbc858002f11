// Assignment statement lowering: the rewrites that make an assignment
// evaluate its object or container expression exactly once, by storing it in
// a fresh auto-typed temporary, and the small predicates around assignment
// statements that the block parser uses.
//
// Temporaries are named prefix + the decimal value of the parser's
// temporaryCounter, skipping names the block's Context already declares.
//
// Other names for these routines, not kept as separate functions:
// isAssignmentOperatorToken, lowerMemberAssignmentStatement,
// normalizeAssignmentOperator, enclosingClassName, isMisusedSelf and
// recordVariableFunctionSignature.
#pragma once

#include "compiler/base/Token.h"
#include "compiler/syntax/TokenRuns.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zolv::compiler {

class AbstractNode;
class Context;
class ExpressionNode;
class TreeGenerator;

inline constexpr std::string_view memberAssignTemporaryPrefix = "__zolv_member_assign_tmp_";
inline constexpr std::string_view indexBaseTemporaryPrefix = "__zolv_index_base_tmp_";
inline constexpr std::string_view indexTemporaryPrefix = "__zolv_index_tmp_";

// An OPERATOR token "=", "+=", "-=", "*=", "/=", "//=", "%=", "**=", "@=",
// "<<=", ">>=", "&=", "^=" or "|="; false for anything else and for null.
bool isAssignmentOperator(const TokenPtr &token);
// An assignment operator other than "=".
bool isCompoundAssignmentOperator(const TokenPtr &token);

// prefix + the parser's temporary counter, advanced once per name tried,
// until the Context (when there is one) does not declare the name.
std::string freshTemporaryName(TreeGenerator &generator, std::string_view prefix,
                               const std::shared_ptr<Context> &context);

// Declares a fresh temporary (freshTemporaryName) holding the value: a
// DeclarationNode typed with the auto-typed marker, marked auto-typed in the
// Context and appended to the block (when there is one). Every temporary
// the parser makes is declared this way, so its type is the value's.
std::string declareParserTemporary(TreeGenerator &generator, const std::shared_ptr<AbstractNode> &block,
                                   const std::shared_ptr<Context> &context, std::string_view prefix,
                                   std::shared_ptr<AbstractNode> value, const TokenPtr &position);

// Rewrites an expression statement that assigns to, increments or decrements
// a member of an object expression (x.m = v, x.m op= v, x.m++, x.m--): the
// object goes into a temporary T, declared first, then T.m is assigned.
// Appends both statements to the block and answers true; answers false and
// changes nothing for any other shape.
bool lowerMemberAssignment(TreeGenerator &generator, const std::shared_ptr<AbstractNode> &block,
                           const std::shared_ptr<ExpressionNode> &statement, const TokenPtr &statementToken);

// {operator, value} unchanged, except "@=": {"=", target "@" value}, whose
// new tokens stand at the reference token.
std::pair<std::string, std::shared_ptr<ExpressionNode>>
expandMatrixMultiplyAssignment(const std::string &targetText, const std::string &operatorText,
                               const TokenPtr &referenceToken, std::shared_ptr<ExpressionNode> value,
                               const std::shared_ptr<Context> &context);

// The class of the current receiver: the declared type of "this" (unless
// empty or still to be inferred), else the current class name; empty when
// there is no Context or "this" is not declared.
std::string receiverClassName(const std::shared_ptr<Context> &context);
// "self" or a name beginning "self." where "this" is declared or a class is
// being parsed.
bool refersToSelf(const std::string &name, const std::shared_ptr<Context> &context);

// Records the function signature of a variable whose initializer is a lambda
// or a value of known signature; nothing without a Context or initializer.
void recordLambdaVariableSignature(const std::shared_ptr<Context> &context, const TokenPtr &nameToken,
                                   const std::shared_ptr<ExpressionNode> &initializer);
// The value when it is a lambda written with a parameter of no type and no
// result type; null otherwise.
std::shared_ptr<ExpressionNode> untypedLambdaOf(const std::shared_ptr<ExpressionNode> &value);

// Appends a non-null token to the list; returns it.
const TokenPtr &appendTokenCopy(TokenRun &tokens, const TokenPtr &token);

// The target of an indexed assignment, base[run 0]...[run k-1], and the
// element expressions built from it. The runs are postfix token runs; each
// use parses a copy, so a run may be built more than once. Every node gets
// the Context and stands at the base token.
class IndexedTarget {
public:
  IndexedTarget(TreeGenerator &generator, TokenPtr baseToken, std::vector<TokenRun> indexRuns,
                std::shared_ptr<Context> context);

  // The expression of run r.
  std::shared_ptr<ExpressionNode> parseIndexRun(std::size_t r) const;
  // base[run 0]...[run n-1]; the bare base for 0.
  std::shared_ptr<ExpressionNode> buildIndexChain(std::size_t n) const;
  std::shared_ptr<ExpressionNode> buildFullIndexChain() const;
  // A value naming the variable.
  std::shared_ptr<ExpressionNode> makeNameReference(const std::string &name) const;
  // The base temporary when named, else the chain of all runs but the last.
  std::shared_ptr<ExpressionNode> indexTargetBase() const;
  // The index temporary when named, else the last run's expression.
  std::shared_ptr<ExpressionNode> indexTargetIndex() const;
  // indexTargetBase indexed by indexTargetIndex.
  std::shared_ptr<ExpressionNode> buildIndexedElement() const;

  const TokenPtr &baseToken() const { return baseToken_; }
  std::size_t runCount() const { return indexRuns_.size(); }

  // Set once the temporaries are declared; empty when there is none.
  std::string baseTemporary;
  std::string indexTemporary;

private:
  std::shared_ptr<ExpressionNode> indexed(std::shared_ptr<ExpressionNode> object,
                                          std::shared_ptr<ExpressionNode> index) const;

  TreeGenerator &generator_;
  TokenPtr baseToken_;
  std::vector<TokenRun> indexRuns_;
  std::shared_ptr<Context> context_;
};

} // namespace zolv::compiler
