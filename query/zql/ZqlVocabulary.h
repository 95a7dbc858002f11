// The fixed vocabulary of the query language: the function names and
// operator texts a query expression may use, with the query-plan operation
// (a constant name of zolv.data.internal.qir.QirOperation) each stands for;
// the ordinal of each clause word in the one order clauses may take; and the
// classes of type names that query typing and checks ask about.
//
// Every table is built once per process, on the first lookup, and never
// changes; lookups compare the exact bytes (case-sensitive), allocate
// nothing and take no lock after the first call. The results point into the
// tables and live until the process ends.
#pragma once

#include "compiler/base/Token.h"

#include <cstdint>
#include <string_view>

namespace zolv::compiler::zql {

// The operation of a query function name ("avg" -> "AVERAGE"); empty when
// the name is no query function.
std::string_view zqlFunctionOperation(std::string_view name);
// The operation of an operator token's text ("-" -> "SUBTRACT", "u-" ->
// "NEGATE"); empty for a null token or an operator without one.
std::string_view zqlOperatorOperation(const TokenPtr &token);
std::string_view zqlOperatorOperation(std::string_view operatorText);
// The ordinal of a clause word: select 0, from 1, join 2, where 3, group 4,
// having 5, order 6, offset 7, limit 8; -1 for any other word.
std::int32_t zqlClauseIndex(std::string_view word);
// COUNT, SUM, AVERAGE, MINIMUM and MAXIMUM (operation names, not source words).
bool isZqlAggregateOperation(std::string_view operation);

// The four type classes test the simple name of a type: the text before its
// first "<", after the last "." there (so zolv.collections.ArrayList<Int> is a
// collection type).
bool isZqlCollectionType(std::string_view typeName);
bool isZqlIntegralType(std::string_view typeName);
bool isZqlPrimitiveType(std::string_view typeName);
bool isZqlQueryableSourceType(std::string_view typeName);

// That simple name, as a view into the argument.
std::string_view zqlSimpleTypeName(std::string_view typeName);

} // namespace zolv::compiler::zql
