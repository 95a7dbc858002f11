// The type arithmetic on operands typed Object is computed in, for a
// variable that takes such a value without a written type.
#pragma once

#include "compiler/codegen/ir/ILValue.h"

#include <memory>
#include <string>
#include <string_view>

namespace zolv::compiler {

class ExpressionNode;

// Whether a value of the type is a number known only when it runs: Object
// and the abstract number classes (AbstractNumber, AbstractInt, ...), whose
// values are boxed numbers of any class they admit. Arithmetic treats all of
// them as Object below.
bool isHeldNumberTypeName(std::string_view type);

// For "+", "-", "*", "/", "//", "%", "**", "&", "|", "^", "<<" or ">>"
// between operands of which one is typed Object (or is itself such
// arithmetic) and the other is Object or a number, which the typing leaves
// open or calls Object: the type of the operator's result. Beside a Double
// or Float, or under "/", a number an Object operand holds is read as a
// Double (the result is a Double); beside an integer or another Object the
// operation is computed with the classes the values hold when it runs, and
// the result is an Object (a Double when either holds a floating number,
// else a Long, or a ULong beside an operand typed ULong; a bitwise
// operator takes integers only). "" for every other expression (character and Boolean operands
// included).
std::string objectArithmeticResultType(const std::shared_ptr<ExpressionNode> &expression);

// The same for the operator and its operands' simple type names (an operand
// that is such arithmetic itself named by the type it computes in).
std::string objectOperationType(std::string_view op, std::string_view left, std::string_view right);

// The value of such an expression (an Object, from objectArithmeticResultType)
// stored where a number of the IR type slotIrType ("i64" or "double") is
// kept: the number it holds read as that kind, a floating value read as an
// integer raising ClassCastException. Stored where an object of an abstract
// number class (declaredType) is kept, it is checked against that class: a
// Double result for an AbstractInt raises ClassCastException. Any other value
// is returned as it is.
ILValue emitHeldArithmeticRead(const std::shared_ptr<ExpressionNode> &expression, ILValue value,
                               std::string_view slotIrType, std::string_view declaredType);

} // namespace zolv::compiler
