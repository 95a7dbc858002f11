// The typing of query expressions.
#pragma once

#include "compiler/base/Token.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>

namespace zolv::compiler {
class Context;
class ExpressionNode;
}

namespace zolv::compiler::zql {

// The element type of a type that is, or implements, one of the collection
// types with exactly one type argument; empty otherwise.
std::string zqlCollectionElementType(const std::shared_ptr<Context> &context, const TokenPtr &position,
                                     const std::string &typeName);

namespace zql_typing_messages {
// "ZQL " + clause + groupingSuffix
inline constexpr std::string_view groupingSuffix = " contains an entity expression that is neither aggregated nor grouped";
// + type + ")"
inline constexpr std::string_view avgNotNumericPrefix = "ZQL avg requires a numeric expression (inferred type: ";
inline constexpr std::string_view sumNotNumericPrefix = "ZQL sum requires a numeric expression (inferred type: ";
} // namespace zql_typing_messages

// What a grouped or aggregating query may project: the fingerprints of its
// group keys and the names of its aliases.
struct ZqlGroupingContext {
  std::set<std::string, std::less<>> groupKeys;
  std::set<std::string, std::less<>> aliases;
};

// The callee of a call after its last "." ("QueryCompiler.exists" ->
// "exists"); empty for any other node.
std::string_view zqlCallName(const std::shared_ptr<ExpressionNode> &expression);
// The expression's canonical text: token text, "(", each child's text and
// ";", ")"; "?" for a missing node, a node without a token or a child that is
// no expression. So x gives "x()" and f(x, 1) "f(x();1();)".
std::string zqlExpressionFingerprint(const std::shared_ptr<ExpressionNode> &expression);
// An aggregate call anywhere in the expression (not inside nested queries,
// whose clauses are no children).
bool containsZqlAggregate(const std::shared_ptr<ExpressionNode> &expression);
// Whether the expression may stand in a grouped or aggregating query: every
// alias reference is inside an aggregate or part of a group key.
bool isZqlGroupedOrAggregated(const std::shared_ptr<ExpressionNode> &expression, const ZqlGroupingContext &grouping);
// TypeError "ZQL " + clause + groupingSuffix at the position when the
// expression fails the grouping test.
void checkZqlGrouping(const ZqlGroupingContext &grouping, const std::shared_ptr<ExpressionNode> &expression,
                      const TokenPtr &position, std::string_view clauseName);
// The expression's type with the query functions, aggregates and tuple
// projections typed; empty when unknown.
std::string inferZqlExpressionType(const std::shared_ptr<ExpressionNode> &expression);
// The element type of an aggregating query's projection: an aggregate that
// may be null over an empty group gives "Object".
std::string inferZqlProjectionType(const std::shared_ptr<ExpressionNode> &projection);
// The result type of an aggregate call: count Long; sum Long (ULong for
// unsigned), avg Double (Float for Float), Decimal and floating sums keep
// theirs; min and max their argument's. Throws the avg and sum TypeErrors
// for a non-numeric argument.
std::string inferZqlAggregateType(const std::shared_ptr<ExpressionNode> &call);
// The type of the call's first argument; "Object" when unknown.
std::string zqlAggregateArgumentType(const std::shared_ptr<ExpressionNode> &call);

} // namespace zolv::compiler::zql
