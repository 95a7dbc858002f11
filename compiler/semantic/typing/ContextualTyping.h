// Contextual typing: the type of an expression where a value of a given type
// is expected (inferExpressionTypeWithExpected, in ExpressionTyping.h), the
// binding of call arguments to an overload's parameters, and the retyping of
// arguments against one overload that overload resolution retries with.
#pragma once

#include "compiler/base/Token.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

class Context;
class ExpressionNode;
struct CallArgument;
struct FunctionOverload;
struct MethodOverload;

// Binds call arguments to an overload's parameters: one entry per parameter
// (the argument index, -1 when none); false when the call cannot bind. A
// positional argument after a named one is accepted here.
bool bindArgumentsToOverload(const std::vector<CallArgument> &arguments, const FunctionOverload &overload,
                             std::vector<int> &parameterToArgument);
bool bindArgumentsToOverload(const std::vector<CallArgument> &arguments, const MethodOverload &overload,
                             std::vector<int> &parameterToArgument);

// Retypes the arguments against one overload's parameter types; true when
// at least one type changed. refinedTypes always starts as a copy.
bool refineArgumentTypesForOverload(const std::vector<CallArgument> &arguments, const FunctionOverload &overload,
                                    const std::vector<std::string> &argumentTypes,
                                    std::vector<std::string> &refinedTypes);
bool refineArgumentTypesForOverload(const std::vector<CallArgument> &arguments, const MethodOverload &overload,
                                    const std::vector<std::string> &argumentTypes,
                                    std::vector<std::string> &refinedTypes);

// The predicates of the rules.
bool isEmptyMarkerCall(const std::shared_ptr<ExpressionNode> &node, std::string_view marker);
bool isNullLiteral(const std::shared_ptr<ExpressionNode> &node);
// Boolean, Bool, the numbers, CodeUnit or Char (the part after the last '.').
bool isValueTypeName(std::string_view type);
// An INT_VALUE token without a 'u' or 'l' suffix.
bool isPlainIntegerLiteralToken(const TokenPtr &token);
// A FLOAT_VALUE token whose value a 32-bit float holds exactly.
bool floatLiteralFitsFloat(const TokenPtr &token);
// Cut before '<', then the part after the last '.'.
std::string typeNameWithoutPackage(std::string_view type);
// The class loader's instance of the type; the type itself when there is
// none or the instantiation fails.
std::string instantiateOrKeep(const std::shared_ptr<Context> &context, const TokenPtr &token,
                              const std::string &type);

}  // namespace zolv::compiler
