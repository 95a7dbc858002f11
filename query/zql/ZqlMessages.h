// Fixed diagnostic texts of the query block parser, its sources and aliases,
// its clause readers and the query node, shared by the code and its tests.
// A text that ends in a quote or a blank is the start of a message the code
// completes with a name or a type. (The clause analyses keep theirs beside
// their own code.)
#pragma once

#include <string_view>

namespace zolv::compiler::zql::zql_messages {

// ---- The block: header, layout and clause order ----------------------------------
inline constexpr std::string_view expectedManagerClose = "Expected ')' after ZQL EntityManager context";
inline constexpr std::string_view managerExpressionRequired = "query(...) requires an EntityManager expression";
// + type (or "unknown") + ")"
inline constexpr std::string_view managerTypePrefix = "ZQL query context must be an EntityManager (inferred type: ";
inline constexpr std::string_view expectedColonAfterQuery = "Expected ':' after query";
inline constexpr std::string_view clausesOnNextLine = "ZQL clauses must start on the line after the query header";
inline constexpr std::string_view clauseIndentation =
    "ZQL clause indentation must be exactly one level below the query header";
// + text + "'"
inline constexpr std::string_view unknownClausePrefix = "Unknown ZQL clause '";
// + text + "' is out of order"
inline constexpr std::string_view clauseOrderPrefix = "ZQL clause '";
inline constexpr std::string_view clauseOrderSuffix = "' is out of order";
inline constexpr std::string_view fromClauseRequired = "ZQL query requires a 'from' clause";

// ---- Sources and range aliases -----------------------------------------------------
inline constexpr std::string_view managerFromShape =
    "ZQL manager-bound 'from' requires one entity type and an optional alias";
inline constexpr std::string_view managerSourceNotEntity = "ZQL manager-bound source must be an entity type";
// + text
inline constexpr std::string_view unknownEntityTypePrefix = "Unknown ZQL entity type ";
// "ZQL entity type " + E + " has no effective @Id mapping" / " has an ambiguous identity mapping"
inline constexpr std::string_view entityTypePrefix = "ZQL entity type ";
inline constexpr std::string_view noIdMappingSuffix = " has no effective @Id mapping";
inline constexpr std::string_view ambiguousIdSuffix = " has an ambiguous identity mapping";
// + E
inline constexpr std::string_view identityTypeUnresolvedPrefix = "Cannot resolve ZQL identity type for ";
inline constexpr std::string_view rangeAliasNotIdentifier = "ZQL range alias must be an identifier";
inline constexpr std::string_view queryableFromShape = "ZQL 'from' requires a Queryable source and an alias";
// + type + "." + member + "' is not a mapped entity relationship"
inline constexpr std::string_view correlatedMemberPrefix = "ZQL correlated source member '";
inline constexpr std::string_view correlatedMemberSuffix = "' is not a mapped entity relationship";
// + type (or "unknown") + ")"
inline constexpr std::string_view sourceNotQueryablePrefix = "ZQL source must implement Queryable<T> (inferred type: ";
// + name + "'"
inline constexpr std::string_view shadowsEnclosingAliasPrefix = "Nested ZQL alias shadows enclosing alias '";

// ---- Clause text and token paths ---------------------------------------------------
inline constexpr std::string_view unbalancedDelimiter = "Unbalanced delimiter in ZQL clause";
inline constexpr std::string_view associationNotPath = "ZQL association source must be a mapped relationship path";
inline constexpr std::string_view emptyPathMember = "Empty member in ZQL path";
inline constexpr std::string_view incompletePath = "Incomplete ZQL relationship path";

// ---- Clause expressions ----------------------------------------------------------------
inline constexpr std::string_view expressionRequired = "ZQL expression is required";
inline constexpr std::string_view expressionBoundaryLost = "Internal ZQL expression boundary was not preserved";
// "ZQL name '" + head + "' is ambiguous between " + type + "." + head + one of the two endings
inline constexpr std::string_view ambiguousNamePrefix = "ZQL name '";
inline constexpr std::string_view ambiguousNameMiddle = "' is ambiguous between ";
inline constexpr std::string_view ambiguousNameImplicitAlias = " and a captured value; declare an explicit range alias";
// + alias + "." + head + "'"
inline constexpr std::string_view ambiguousNameQualifyPrefix = " and a captured value; qualify the entity property as '";

// ---- Clause checks: the texts plain code gives for the same faults ----------------------------
// + name + "'"
inline constexpr std::string_view unknownIdentifierPrefix = "Unknown identifier '";
inline constexpr std::string_view unknownFunctionPrefix = "Unknown function '";
// + type + "." + method
inline constexpr std::string_view unknownMethodPrefix = "Unknown method ";
inline constexpr std::string_view orderingOperands = "Object comparison supports only == and !=";
inline constexpr std::string_view arithmeticOperands = "Arithmetic operators require numeric operands";
inline constexpr std::string_view booleanOperand = "Boolean condition required; expression is not Boolean";
inline constexpr std::string_view negatedOperand = "Unary '-' not supported for this type";

// ---- The query node ------------------------------------------------------------------------
inline constexpr std::string_view noProviderNeutralLowering = "ZQL query has no provider-neutral lowering";

} // namespace zolv::compiler::zql::zql_messages
