// Calls of the maths class. On constant arguments they are settled at
// compile time:
// Math.gcd of integer constants of one type, Math.fact of an integer
// constant (wrapping at 64 bits), the one-argument functions and pow of
// floating constants. A constant argument outside a function's domain is
// known to raise ValueException, with the message the maths class raises.
#pragma once

#include "compiler/codegen/ir/ILValue.h"

#include <memory>
#include <optional>
#include <string>

namespace zolv::compiler {

class CallableExpressionNode;
class ExpressionNode;

struct ConstantMathCall {
  enum class Outcome { Unknown, Value, DomainError };
  Outcome outcome = Outcome::Unknown;
  ILValue value;            // Value: an "i64" or "double" constant
  std::string errorType;    // DomainError: "ValueException"
  std::string message;      // DomainError: the maths class's message
};

// The outcome of a call of Math.NAME or zolv.math.Math.NAME; Unknown for
// any other call and whenever an argument is not constant.
ConstantMathCall evaluateConstantMathCall(const CallableExpressionNode &call);

// True, with the error type name ("ValueException"), when the expression is
// a maths call on a constant argument outside the function's domain; the
// output is left as it was otherwise.
bool predictMathDomainError(const std::shared_ptr<ExpressionNode> &expression, std::string &errorType);

// A call of a one-argument member of Math (sqrt, the trigonometric,
// hyperbolic, exponential and logarithmic functions, rounding) on a number
// known only at run time: the argument as a double, the domain check of
// Math.zv raising its ValueException, and the native called directly;
// nothing for any other call (it is lowered as a static member call).
std::optional<ILValue> emitInlineMathCall(const CallableExpressionNode &call);

// The domain message of a one-argument maths function for x; empty inside
// the domain (NaN passes every test but atanh's).
std::string mathDomainMessage(const std::string &function, double x);

} // namespace zolv::compiler
