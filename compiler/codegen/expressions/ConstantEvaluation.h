// Integer constants read straight from the syntax tree, without emitting IR:
// integer literals, named constants of the scope chain and the unary and
// binary integer operators over them (wrapping two's complement, 64 bits).
#pragma once

#include "compiler/syntax/Token.h"

#include <cstdint>
#include <optional>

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

} // namespace zolv::compiler
