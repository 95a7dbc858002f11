// Constant folding before IR generation: operator expressions over literals
// become literals (Boolean logic, arithmetic at the literal type's width,
// comparisons), Math.gcd of integer literals becomes its literal, and a
// division by a constant zero is refused. Beside it the small numeric
// helpers of the folder: the text of a folded double, a literal's value as
// a NumericValue, an integer constant read at its type's width, and the
// outcome of a comparison operator on a three-way result.
#pragma once

#include "compiler/base/Token.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::runtime {
struct NumericValue;
}

namespace zolv::compiler {

class AbstractNode;
class CallableExpressionNode;
class Context;
class OperatorExpressionNode;

// The text of a folded double: "nan"/"inf" (with "-" for a set sign bit),
// else printf "%.17g". Never empty.
std::string formatFoldedDouble(double value);

// The SyntaxError "Division by zero constant" (error type name
// "ZeroDivisionSyntaxError") at the token.
[[noreturn]] void throwZeroDivisionConstant(const TokenPtr &token);

// The value read in the width of the integer type: masked, then read as
// unsigned or sign-extended; a name without width reads the value as signed.
double integerConstantAsDouble(std::int64_t value, std::string_view typeName);
// A literal node's value: a double for FLOAT_VALUE, else the integer literal
// in the signedness of its type. No node or token: the signed 0.
runtime::NumericValue numericLiteralValue(const AbstractNode *node);
// Whether a comparison operator holds for a three-way result (-1, 0, 1, 2
// unordered); any operator text other than the five named ones is ">=".
bool comparisonHolds(std::int32_t comparison, std::string_view op);
double positiveInfinity();

// Euclid's algorithm on unsigned 64-bit values; gcdUnsigned(a, 0) is a.
std::uint64_t gcdUnsigned(std::uint64_t a, std::uint64_t b);

// What Math.gcd gives at run time for values of one of the types Int, Long,
// UInt and ULong: the gcd of their magnitudes, wrapped at the type's width
// (so the gcd of the smallest Int and 0 is that Int, negative). An unsigned
// result is returned as its 64 bits.
std::int64_t gcdAtWidth(const std::vector<std::int64_t> &values, std::string_view type);

// The literal of Math.gcd over integer literals of one type (Int, Long,
// UInt, ULong), at the token; null when the arguments do not all qualify or
// the result is negative (the call is then folded where it is lowered).
std::shared_ptr<AbstractNode> foldGcdLiterals(const std::shared_ptr<Context> &context, const TokenPtr &at,
                                              const std::vector<std::shared_ptr<AbstractNode>> &arguments);

// The folds of the expression nodes (their foldConstants bodies): children
// first, in place, then the node's own rule; the replacement or null.
std::shared_ptr<AbstractNode> foldOperatorExpression(OperatorExpressionNode &node);
std::shared_ptr<AbstractNode> foldCallExpression(CallableExpressionNode &node);
// Folds every child in place (null children skipped).
void foldChildrenInPlace(AbstractNode &node);

} // namespace zolv::compiler
