// The built-in sum of one collection, lowered by the argument's static type:
// an inline loop over a local primitive buffer, the NDArray natives, the
// integer and floating sums of ArrayList and Array, else the typed generic
// sum unboxed to its element type. Beside it the element types those tests
// read.
#pragma once

#include "compiler/base/Token.h"
#include "compiler/codegen/ir/ILValue.h"

#include <memory>
#include <optional>
#include <string>

namespace zolv::compiler {

class CallableExpressionNode;
class Context;

// NDArray<Double> or NDArray<Float> (also an instance or a class whose
// generic signature has one argument): the element type in out.
bool ndarrayElementType(const std::string &typeName, const std::shared_ptr<Context> &context, const TokenPtr &token,
                        std::string &element);
// The numeric element type of an array ("T[]"), list or set type.
bool arrayElementType(const std::string &typeName, const std::shared_ptr<Context> &context, const TokenPtr &token,
                      std::string &element);
// The boxed sum read out as a double (Float, Double) or an i64; an empty
// result type is the TypeError "Unsupported sum result type".
ILValue emitSumResultValue(const ILValue &boxedSum, const std::string &resultType, const TokenPtr &token);
// A static call of sum on the application class with one argument, when one
// of the fast paths takes it; nothing otherwise (the call is then lowered as
// any call, and IR already written for the argument stays).
std::optional<ILValue> emitSumFastPath(const CallableExpressionNode &call, bool isStatic, const std::string &methodName,
                                       const std::string &receiverType);

} // namespace zolv::compiler
