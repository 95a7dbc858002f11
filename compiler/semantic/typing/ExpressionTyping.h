// Expression typing: the static type of any expression node, as a type-name
// text ("" when the compiler cannot name one, "Void" for no value). Every
// stage asks inferExpressionType; the answer is memoised per thread, keyed by
// the node id and valid while the root Context's revision stays unchanged and
// no source text changed (sourceTextGeneration: a generic call's type comes
// from its template's text).
//
// Threads: typing runs on the thread that owns the syntax tree; its memo and
// its in-progress set are thread-local and need no lock.
#pragma once

#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/context/ThreadTypeQueryCaches.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace zolv::compiler {

class Context;
class ExpressionNode;
struct FunctionTypeParts;

// inferExpressionType, inferExpressionTypeWithExpected and
// lambdaParameterTypes: the seam of compiler/codegen/nodes/ExpressionTypingSeam.h,
// which this folder's implementation fills.
class SemanticExpressionTyping final : public ExpressionTyping {
public:
  std::string inferExpressionType(const std::shared_ptr<ExpressionNode> &expression) override;
  std::string inferExpressionTypeWithExpected(const std::shared_ptr<ExpressionNode> &expression,
                                              const std::string &expected, const std::string &given) override;
  std::string argumentTypeWithExpected(const std::shared_ptr<ExpressionNode> &expression, const std::string &expected,
                                       const std::string &given) override;
  bool lambdaParameterTypes(const std::shared_ptr<ExpressionNode> &value, FunctionTypeParts &signature) override;
  std::string lambdaBodyExpressionType(const std::shared_ptr<ExpressionNode> &body,
                                       const std::map<std::string, std::string> &parameterTypes) override;
  bool lambdaFitsFunctionType(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &name,
                              const std::vector<std::shared_ptr<AbstractNode>> &arguments,
                              std::string *result) override;
  std::string resolveTypeReference(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                   const std::string &name) override;
  bool dottedHeadIsType(const std::shared_ptr<Context> &context, const TokenPtr &token,
                        const std::string &name) override;
  bool refineArgumentTypesForOverload(const std::vector<CallArgument> &arguments, const FunctionOverload &overload,
                                      const std::vector<std::string> &argumentTypes,
                                      std::vector<std::string> &refinedTypes) override;
  std::string commonOperandType(const std::shared_ptr<Context> &context, const std::shared_ptr<ExpressionNode> &first,
                                const std::shared_ptr<ExpressionNode> &second) override;
  bool genericInstanceRefines(const std::string &declared, const std::string &value,
                              const std::shared_ptr<Context> &context, const TokenPtr &token) override;
};

// The uncached computation behind inferExpressionType.
std::string inferExpressionTypeImpl(const std::shared_ptr<ExpressionNode> &expression);
// The initializer type recorded for a plain identifier, or "".
std::string variableTypeFallback(const std::shared_ptr<ExpressionNode> &expression);

// The type of a lambda body whose parameters are known by name only; the
// table maps each parameter name to its declared type ("" when untyped).
// Callers use lambdaBodyExpressionType of the seam.
std::string lambdaBodyExpressionTypeImpl(const std::shared_ptr<ExpressionNode> &body,
                                     const std::map<std::string, std::string> &parameterTypes);

// The calling thread's memo of dotted names typed in a scope, beside the
// expression memo: an answer is kept under the scope, the token's source and
// a key of the other texts it depends on (built by the caller), with the
// token it was computed for; it is valid at one revision of the scope's tree
// and one source-text generation, and emptied with the expression memo on
// every change the Context records. Only known (non-empty) answers are kept.
// A scope that no longer lives never answers. A found answer comes with the
// token it was computed for, for the caller's last comparisons.
bool findScopeNameTypeMemo(const std::shared_ptr<Context> &scope, const TokenPtr &token, const std::string &key,
                           std::string &type, TokenPtr &computedFor);
void keepScopeNameTypeMemo(const std::shared_ptr<Context> &scope, const TokenPtr &token, const std::string &key,
                           const std::string &type, std::uint64_t revision, std::uint64_t textGeneration);

// Keeps the calling thread's memo entries across a temporary binding of
// variables (the loop variables of a comprehension while its element is
// typed): the entries are set aside while the guard lives, and what is
// computed meanwhile is dropped with the bindings. Outside entries stay
// valid, since the bindings leave the Context as it was; a real change of
// the Context moves its revision, which the entries still check.
class PreservedTypingMemo {
public:
  PreservedTypingMemo();
  PreservedTypingMemo(const PreservedTypingMemo &) = delete;
  PreservedTypingMemo &operator=(const PreservedTypingMemo &) = delete;
  ~PreservedTypingMemo();

private:
  struct SavedEntries;
  std::unique_ptr<SavedEntries> saved_;
};

// Typing while a fresh copy of a generic template is specialised for a call.
// The calling thread's memo entries are set aside while the guard lives, so
// what the copy's typing memoises (and the clearing its changes cause) stays
// with the copy and is dropped at the end; the context's changes meanwhile
// are watched, with the copy's scopes declared private (notePrivateScope).
// At the end the entries come back. Parsing and rewriting the copy moves the
// caller tree's revision although nothing outside the copy changed: when the
// caller confirms that the specialisation added nothing to its scopes
// (keepCurrentEntries) and no change touched a scope outside the copy, the
// entries that were current at the start stay current.
class TemplateCopyTyping {
public:
  explicit TemplateCopyTyping(const std::shared_ptr<Context> &caller);
  TemplateCopyTyping(const TemplateCopyTyping &) = delete;
  TemplateCopyTyping &operator=(const TemplateCopyTyping &) = delete;
  ~TemplateCopyTyping();

  void keepCurrentEntries() { keep_ = true; }

private:
  struct SavedEntries;
  std::unique_ptr<SavedEntries> saved_;
  PrivateScopeWatch watch_;
  std::shared_ptr<Context> caller_;
  std::uint64_t treeId_ = 0;
  std::uint64_t revision_ = 0;
  bool keep_ = false;
};

// Counters of the calling thread's memo, for benchmarks and tests.
struct TypingMemoStatistics {
  std::uint64_t queries = 0;         // inferExpressionType calls with a node and a Context
  std::uint64_t hits = 0;            // answered from a current memo entry
  std::uint64_t staleRecomputations = 0;  // an entry existed but its revision had moved
  std::uint64_t entries = 0;         // entries in the memo now
};
TypingMemoStatistics typingMemoStatistics();
void resetTypingMemoStatistics();

}  // namespace zolv::compiler
