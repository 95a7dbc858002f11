// Constants read straight from the syntax tree, without emitting IR: integer
// literals, named constants of the scope chain and the unary and binary
// integer operators over them (wrapping two's complement, 64 bits); floating
// constants (with Math.PI, Math.E and Math.TAU); the literals nan and inf;
// the width-exact folding of one integer operation; and the identifier an
// expression is about.
#pragma once

#include "compiler/base/Token.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zolv::compiler {

class AbstractNode;

// The value of an integer literal node; any other token is the SyntaxError
// "TokenTypes::INT_VALUE is required here" at the node's token.
std::int64_t integerLiteralValue(const AbstractNode &node);
// The value token of the named constant a value node names; null otherwise.
TokenPtr constantValueTokenOf(const AbstractNode *node);
// The integer constant of an expression: literals, integer constants of the
// scope chain, "u-", "u+", "u~", "+", "-", "*", "//" and "%". False, value
// untouched, when the expression is not constant.
bool tryGetIntegerConstant(const AbstractNode *node, std::int64_t &value);
std::optional<std::int64_t> optionalIntegerConstant(const AbstractNode *node);

// The floating constant of an expression: integer and floating literals,
// Math.PI, Math.E, Math.TAU, named constants, "u-", "u+" and "+", "-", "*",
// "/" (not by zero), "**". The conversion errors of floating literal texts
// (std::invalid_argument, std::out_of_range) pass through.
bool tryGetFloatingConstant(const AbstractNode *node, double &value);

// The special floating literals: kind 0 none, 1 NaN, 2 positive infinity, 3
// negative infinity; isFloat for the spellings "nanf" and "inff".
struct FloatSpecial {
  std::int32_t kind = 0;
  bool isFloat = false;
};
FloatSpecial floatSpecialLiteral(const AbstractNode *node);

// One binary integer operation ("+", "-", "*", "**", "//", "%") folded in the
// width and signedness of the type; the result as decimal text. False when
// the type has no integer width, for a negative exponent, a zero divisor and
// the smallest signed value divided by -1.
bool foldIntegerConstantOperation(std::string_view op, std::uint64_t a, std::uint64_t b, std::string_view typeName,
                                  std::string &out);

// A FLOAT_VALUE value node that a 32-bit float holds exactly: written with
// an F suffix, or a value (without '_') that survives the round trip.
bool isExactFloatLiteral(const AbstractNode *node);

// An undotted IDENTIFIER value node: its name.
bool plainIdentifierName(const AbstractNode *node, std::string &name);
// The variable an expression is about: an identifier, a call without
// arguments, or the operand of "+", "-", "u+", "u-", "u~", "++", "--".
bool variableNameOfExpression(const AbstractNode *node, std::string &name);

} // namespace zolv::compiler
