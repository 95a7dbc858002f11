// The lowering of typed query expressions to query-plan expressions: each
// expression becomes a tree of zolv.data.internal.qir.QirExpression
// constructor calls (ZqlNodeFactories.h), built where the query stands, so
// the plan of a query is ordinary code. Aliases and their member paths,
// captured names, literals, the query operators and functions, tuples,
// slices, exists over a nested query and constructor calls are lowered;
// everything else is refused with a CompilerException at its token.
#pragma once

#include "compiler/base/Token.h"
#include "query/zql/ZqlAliasTable.h"
#include "query/zql/ZqlNodeFactories.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace zolv::compiler {
class AbstractNode;
class Context;
class ExpressionNode;
class Tokenizer;
} // namespace zolv::compiler

namespace zolv::compiler::zql {

namespace zql_lowering_messages {
inline constexpr std::string_view notLowerable = "ZQL expression cannot be lowered to QIR";
inline constexpr std::string_view notTranslatable = "Expression is not translatable in ZQL";
inline constexpr std::string_view isNeedsTwoOperands = "ZQL 'is' requires two operands";
// + E + " left operand (not " + S + ")"
inline constexpr std::string_view ieeeOperandPrefix = "ZQL IEEE identity predicate requires a ";
inline constexpr std::string_view isOperandKinds = "ZQL 'is' only accepts null or an IEEE floating identity literal";
// + op + "' is not translatable in ZQL"
inline constexpr std::string_view operatorPrefix = "Operator '";
inline constexpr std::string_view operatorSuffix = "' is not translatable in ZQL";
inline constexpr std::string_view sliceShape = "Invalid ZQL slice expression";
inline constexpr std::string_view sliceStep = "Invalid ZQL slice step";
inline constexpr std::string_view sliceOperand = "Invalid ZQL slice operand";
inline constexpr std::string_view sliceBoundary = "Invalid ZQL slice boundary";
// + c + "' is not explicitly translatable in ZQL"
inline constexpr std::string_view functionPrefix = "Function '";
inline constexpr std::string_view functionSuffix = "' is not explicitly translatable in ZQL";
inline constexpr std::string_view existsArity = "ZQL exists requires exactly one nested query";
inline constexpr std::string_view existsBoundary = "ZQL exists requires an explicit nested query: boundary";
inline constexpr std::string_view unknownEnclosingAliasPrefix = "Unknown enclosing ZQL alias in correlated subquery: ";
inline constexpr std::string_view receiverNotAlias = "ZQL method receiver must be rooted in the range alias";
} // namespace zql_lowering_messages

inline constexpr std::string_view qirSubqueryClass = "zolv.data.internal.qir.QirSubquery";

// What every lowering step of one expression shares: where the nodes are
// built, the query's aliases, the aliases it took over from enclosing
// queries (or none) and the query's correlation flag (or none), which is set
// when the expression reads an enclosing alias.
struct QirLoweringScope {
  std::shared_ptr<Context> context;
  Tokenizer *tokenizer = nullptr;
  const QueryAliasTable *aliases = nullptr;
  const QueryEnclosingAliases *enclosingAliases = nullptr;
  bool *correlated = nullptr;
};

// The expression as a QIR expression call; the position token places the
// "cannot be lowered" error of an empty expression.
std::shared_ptr<ExpressionNode> lowerExpressionToQir(const QirLoweringScope &scope, const TokenPtr &position,
                                                     const std::shared_ptr<ExpressionNode> &expression);

// A value expression whose token is "null".
bool isZqlNullLiteral(const std::shared_ptr<ExpressionNode> &expression);

// The IEEE special literals: nan, inf and -inf, each in a Double and a
// Float ("nanf", "inff") form.
enum class ZqlSpecialFloat : std::int32_t { None = 0, NotANumber = 1, PositiveInfinity = 2, NegativeInfinity = 3 };
struct ZqlSpecialFloatLiteral {
  ZqlSpecialFloat kind = ZqlSpecialFloat::None;
  bool floatForm = false;
};
ZqlSpecialFloatLiteral zqlSpecialFloatLiteral(const std::shared_ptr<ExpressionNode> &expression);

// The children of one slice expression and its token, for the lowering of
// its operands.
struct ZqlSliceLowering {
  const QirLoweringScope &scope;
  const std::vector<std::shared_ptr<AbstractNode>> &children;
  TokenPtr sliceToken;
};
// The sliced value (child index 0 in practice).
std::shared_ptr<ExpressionNode> lowerZqlSliceOperand(const ZqlSliceLowering &slice, std::size_t index);
// A bound: the null VALUE when the child is exactly the marker of an omitted
// bound, else the lowered child.
std::shared_ptr<ExpressionNode> lowerZqlSliceBoundary(const ZqlSliceLowering &slice, std::size_t index,
                                                      std::string_view missingMarker);

} // namespace zolv::compiler::zql
