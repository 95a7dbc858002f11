// A lower bound of an integer expression's value, known at compile time:
// the exact value of a constant (as its type's width holds it), the recorded
// value of a local, 0 for an unsigned variable, and what the operators that
// cannot wrap keep of their operands' bounds.
// Index and list lowering leave out negative-index handling when it is at
// least 0; declarations record it as their variable's known value.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace zolv::compiler {

class ExpressionNode;

// Needs a current ILGenContext (for the facts recorded about locals).
std::optional<std::int64_t> evaluateIntegerLowerBound(const std::shared_ptr<ExpressionNode> &expression);

} // namespace zolv::compiler
