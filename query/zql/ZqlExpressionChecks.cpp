/*
 * Recursive walks over a parsed clause expression that answer questions about it or throw a type
 * error at the offending token. Two of them decide whether a value can be null, one from the
 * aggregate itself and the other from the aliases marked nullable in the alias table; the
 * projection check builds on the latter. A further walk finds expressions containing a nested
 * query or a query function, and another refuses aggregates inside aggregates. None of them
 * changes the tree or the table.
 */
#include "query/zql/ZqlExpressionChecks.h"

#include "compiler/base/CompilerException.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "query/QueryExpressionNode.h"
#include "query/zql/ZqlNodeKinds.h"
#include "query/zql/ZqlTyping.h"
#include "query/zql/ZqlVocabulary.h"

#include <string>
#include <string_view>

namespace zolv::compiler::zql {

namespace {

std::shared_ptr<ExpressionNode> checkedChild(const std::shared_ptr<AbstractNode> &child) {
  return zqlExpressionChild(child);
}

// The query-function operation the expression calls; empty otherwise.
std::string_view checkedFunctionOperation(const std::shared_ptr<ExpressionNode> &expression) {
  return zqlFunctionOperation(zqlCallName(expression));
}

// True for an expression without children, and stops at the first failure. Each predicate used
// here accepts a null child.
template <typename Predicate>
bool everyCheckedChild(const std::shared_ptr<ExpressionNode> &expression, Predicate predicate) {
  for (const auto &child : expression->children) {
    if (!predicate(checkedChild(child))) return false;
  }
  return true;
}

template <typename Predicate>
bool anyCheckedChild(const std::shared_ptr<ExpressionNode> &expression, Predicate predicate) {
  for (const auto &child : expression->children) {
    if (predicate(checkedChild(child))) return true;
  }
  return false;
}

bool calleeStartsWithCapital(std::string_view text) { return !text.empty() && text.front() >= 'A' && text.front() <= 'Z'; }

} // namespace

// Only the outermost function counts, except that COALESCE is null only when all its arguments may
// be: COALESCE(SUM(x), 0) gives false because the literal 0 does. A missing expression counts as
// nullable.
bool aggregateMayBeNull(const std::shared_ptr<ExpressionNode> &expression) {
  if (!expression) return true;
  const std::string_view operation = checkedFunctionOperation(expression);
  if (operation == "SUM" || operation == "AVERAGE" || operation == "MINIMUM" || operation == "MAXIMUM") return true;
  if (operation == "COALESCE") return everyCheckedChild(expression, [](const auto &child) { return aggregateMayBeNull(child); });
  return false;
}

bool mayBeNullFromOuterJoin(const std::shared_ptr<ExpressionNode> &expression, const QueryAliasTable &aliases) {
  if (!expression || !expression->token) return false;
  const std::string_view operation = checkedFunctionOperation(expression);
  // An aggregate's own nullability is the concern of aggregateMayBeNull, so nullable aliases among
  // its arguments are ignored here.
  if (isZqlAggregateOperation(operation)) return false;
  const auto nullable = [&](const auto &child) { return mayBeNullFromOuterJoin(child, aliases); };
  // One argument that cannot be null is enough to make the whole result non-null.
  if (operation == "COALESCE") return everyCheckedChild(expression, nullable);
  std::string alias;
  std::string memberPath;
  const Token &token = *expression->token;
  // A name of an alias, or of a member path below one.
  if (isZqlValueNode(expression.get())) {
    if (token.type == TokenTypes::IDENTIFIER && splitAliasReference(token.text, aliases, alias, memberPath)) {
      // A successful split must leave a key of the table in alias, since the lookup result is used
      // directly.
      return aliases.find(alias)->second.nullable;
    }
  } else if (isZqlCallNode(expression.get())) {
    // A method called on an alias or on a member of one (o.name.trim()).
    const std::size_t dot = token.text.rfind('.');
    // The last dot separates the method from its receiver: "o.name.trim" leaves "o.name", which
    // belongs to alias o. When the receiver is not nullable, the arguments are still examined
    // below.
    if (dot != std::string::npos &&
        splitAliasReference(std::string_view(token.text).substr(0, dot), aliases, alias, memberPath) &&
        aliases.find(alias)->second.nullable) {
      return true;
    }
  }
  return anyCheckedChild(expression, nullable);
}

// One query function or query node at any depth makes the whole expression count.
bool needsCanonicalEvaluation(const std::shared_ptr<ExpressionNode> &expression) {
  if (!expression) return false;
  if (asQueryExpressionNode(expression)) return true;
  if (!checkedFunctionOperation(expression).empty()) return true;
  return anyCheckedChild(expression, [](const auto &child) { return needsCanonicalEvaluation(child); });
}

// The flag is handed down and never cleared, so an aggregate is also found through an ordinary
// function or operator between the two. Siblings don't affect each other: SUM(a) + SUM(b) passes.
void rejectNestedAggregates(const std::shared_ptr<ExpressionNode> &expression, bool insideAggregate) {
  if (!expression) return;
  const bool aggregate = isZqlAggregateOperation(checkedFunctionOperation(expression));
  if (aggregate && insideAggregate) {
    throw CompilerException(expression->token, std::string(zql_check_messages::nestedAggregates),
                            CompilerException::TypeErrorKind);
  }
  for (const auto &child : expression->children) rejectNestedAggregates(checkedChild(child), aggregate || insideAggregate);
}

void rejectNullablePrimitiveProjection(const std::shared_ptr<ExpressionNode> &expression,
                                       const QueryAliasTable &aliases) {
  if (!expression) return;
  // Stays empty for anything but a call, which keeps plain values out of the descent and sends
  // them to the check at the end.
  std::string_view callee;
  if (isZqlCallNode(expression.get()) && expression->token) {
    callee = expression->token->text;
  }
  // A tuple, and a constructor or another call that is no query function,
  // is checked element by element.
  const bool descend =
      callee == "__zolv_tuple_literal__" ||
      (!callee.empty() && checkedFunctionOperation(expression).empty() &&
       (calleeStartsWithCapital(callee) || callee.find('.') != std::string_view::npos));
  // Query functions are not entered but judged as a whole: in COALESCE(o.size, 0) the argument may
  // be null while the result is not, and descending would reject it wrongly.
  if (descend) {
    for (const auto &child : expression->children) rejectNullablePrimitiveProjection(checkedChild(child), aliases);
    return;
  }
  // Both conditions are needed: a nullable value of a non-primitive type can carry the null, and a
  // primitive that is never null is fine.
  if (mayBeNullFromOuterJoin(expression, aliases) && isZqlPrimitiveType(inferZqlExpressionType(expression))) {
    throw CompilerException(expression->token, std::string(zql_check_messages::nullablePrimitiveProjection),
                            CompilerException::TypeErrorKind);
  }
}

} // namespace zolv::compiler::zql
