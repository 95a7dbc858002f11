// The type arithmetic on operands typed Object is computed in, for a
// variable that takes such a value without a written type.
#pragma once

#include <memory>
#include <string>

namespace zolv::compiler {

class ExpressionNode;

// For "+", "-", "*", "/", "//", "%" or "**" between operands of which one is
// typed Object (or is itself such arithmetic) and the other is Object or a
// number, which the typing leaves open or calls Object: the type the
// operator's lowering computes in. A number an Object operand holds is read
// as a Long beside an integer or another Object (the result is the promotion
// of the two: a Long, or a ULong beside a ULong), and as a Double beside a
// Double or Float or under "/". "" for every other expression (character
// and Boolean operands included).
std::string objectArithmeticResultType(const std::shared_ptr<ExpressionNode> &expression);

} // namespace zolv::compiler
