// Fixed diagnostic texts of the clause analyses after the source: joins and
// fetch paths, then filtering, grouping, projection and ordering. Shared by
// the code and its tests. A text that ends in a quote, a blank or an opening
// parenthesis is the start of a message the code completes.
#pragma once

#include <string_view>

namespace zolv::compiler::zql::zql_clause_messages {

// ---- Joins and fetch paths -------------------------------------------------------------
// + word + "'"
inline constexpr std::string_view expectedJoinPrefix = "Expected 'join' after ZQL '";
inline constexpr std::string_view fetchJoinSemantics = "ZQL fetch joins support only inner and left semantics";
// + alias + "'"
inline constexpr std::string_view fetchPathStartPrefix = "ZQL fetch path must start with range alias '";
// + type + "." + name + fetchMemberSuffix
inline constexpr std::string_view fetchMemberPrefix = "ZQL fetch member '";
inline constexpr std::string_view fetchMemberSuffix = "' is not a valid mapped entity relationship";
// + path + "'"
inline constexpr std::string_view duplicateFetchPathPrefix = "Duplicate ZQL fetch path '";
inline constexpr std::string_view joinShape = "ZQL join requires a source and an alias";
inline constexpr std::string_view joinAliasNotIdentifier = "ZQL join alias must be an identifier";
// + name + "'"
inline constexpr std::string_view duplicateAliasPrefix = "Duplicate or shadowing ZQL alias '";
// + type + "." + name + joinMemberSuffix
inline constexpr std::string_view joinMemberPrefix = "ZQL join member '";
inline constexpr std::string_view joinMemberSuffix = "' is not a mapped entity relationship";
inline constexpr std::string_view toManyNavigation = "ZQL cannot navigate through a to-many relationship before a join";
inline constexpr std::string_view crossJoinNeedsSource = "A ZQL cross join requires an independent explicit source";
inline constexpr std::string_view crossJoinWithOn = "ZQL cross join cannot declare an 'on' predicate";
inline constexpr std::string_view explicitJoinNotQueryable = "ZQL explicit join source must implement Queryable<T>";
// + row type
inline constexpr std::string_view joinRowUnavailablePrefix = "ZQL runtime join row is unavailable: ";
// + type (or "unknown") + ")"
inline constexpr std::string_view joinConditionPrefix = "ZQL join condition must be Boolean (inferred type: ";

// ---- Filtering, grouping, projection and ordering -------------------------------------------
inline constexpr std::string_view groupedNeedsSelect = "A grouped ZQL query requires an explicit select clause";
inline constexpr std::string_view expectedByAfterGroup = "Expected 'by' after ZQL 'group'";
inline constexpr std::string_view groupExpressionRequired = "ZQL group expression is required";
inline constexpr std::string_view groupByAggregate = "ZQL group by cannot contain an aggregate function";
inline constexpr std::string_view groupTypeUnknown = "Unable to infer ZQL group expression type";
inline constexpr std::string_view whereAggregate = "ZQL aggregate functions are not valid in where; use having";
// + type (or "unknown") + ")"
inline constexpr std::string_view whereNotBooleanPrefix = "ZQL where expression must be Boolean (inferred type: ";
inline constexpr std::string_view fetchNeedsEntityProjection =
    "ZQL join fetch requires the source entity as the complete projection";
inline constexpr std::string_view projectionTypeUnknown = "Unable to infer the ZQL projection type";
inline constexpr std::string_view projectionTypesDisagree = "ZQL provider and local projection types do not agree";
inline constexpr std::string_view havingNeedsGrouping = "ZQL having requires group by or an aggregate expression";
// + type (or "unknown") + ")"
inline constexpr std::string_view havingNotBooleanPrefix = "ZQL having expression must be Boolean (inferred type: ";
inline constexpr std::string_view expectedByAfterOrder = "Expected 'by' after ZQL 'order'";
inline constexpr std::string_view orderExpressionRequired = "ZQL order expression is required";
inline constexpr std::string_view nullPlacement = "ZQL null placement must be 'first' or 'last'";
inline constexpr std::string_view orderTypeUnknown = "Unable to infer ZQL order expression type";
inline constexpr std::string_view aggregateNeedsSelect = "An aggregate ZQL query requires an explicit select clause";
// + type + ")"
inline constexpr std::string_view offsetNotIntegralPrefix = "ZQL offset must be an integral expression (inferred type: ";
inline constexpr std::string_view limitNotIntegralPrefix = "ZQL limit must be an integral expression (inferred type: ";

// ---- The plan and the execution call ---------------------------------------------------------
// + class + runtimeHelperSuffix
inline constexpr std::string_view runtimeHelperPrefix = "ZQL runtime helper ";
inline constexpr std::string_view runtimeHelperSuffix = " is unavailable";

} // namespace zolv::compiler::zql::zql_clause_messages
