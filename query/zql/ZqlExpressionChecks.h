// Whole-expression checks of typed query clause expressions: whether an
// aggregate may give null, whether a value may be missing because it reads
// the optional side of an outer join, whether an expression can only be
// evaluated by the query-plan evaluator, and the two checks that reject
// nested aggregates and nullable primitive projections. Each walks the
// expression's children in order, a child that is not an expression counting
// as an empty one.
#pragma once

#include "query/zql/ZqlAliasTable.h"

#include <memory>
#include <string_view>

namespace zolv::compiler {
class ExpressionNode;
}

namespace zolv::compiler::zql {

namespace zql_check_messages {
inline constexpr std::string_view nestedAggregates = "ZQL aggregate functions cannot be nested";
inline constexpr std::string_view nullablePrimitiveProjection =
    "ZQL outer-join projection may be null; use coalesce before materializing a Zolv primitive";
} // namespace zql_check_messages

// sum, avg, min and max (null over an empty group), and a coalesce of only
// such; true for an empty expression.
bool aggregateMayBeNull(const std::shared_ptr<ExpressionNode> &expression);
// The expression reads an alias that an outer join can leave without an
// element; an aggregate never counts, a coalesce only when all its
// arguments do.
bool mayBeNullFromOuterJoin(const std::shared_ptr<ExpressionNode> &expression, const QueryAliasTable &aliases);
// A nested query or a call of a query function anywhere in the expression:
// a local lambda cannot compute it.
bool needsCanonicalEvaluation(const std::shared_ptr<ExpressionNode> &expression);
// TypeError nestedAggregates at the inner aggregate; callers pass false.
void rejectNestedAggregates(const std::shared_ptr<ExpressionNode> &expression, bool insideAggregate);
// TypeError nullablePrimitiveProjection at a projected primitive that an
// outer join can leave null; tuple elements and constructor arguments are
// checked one by one.
void rejectNullablePrimitiveProjection(const std::shared_ptr<ExpressionNode> &expression,
                                       const QueryAliasTable &aliases);

} // namespace zolv::compiler::zql
