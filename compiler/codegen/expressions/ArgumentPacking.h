// Call arguments turned into run-time collection objects: the named
// arguments of a named-variadic parameter as a map, a call's arguments as an
// Object[] array, and the call of an Invocable value through the reflective
// invoker with its arguments packed that way.
#pragma once

#include "compiler/codegen/ir/ILValue.h"
#include "compiler/base/Token.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

class AbstractNode;
class Context;
struct CallArgument;

// A new map ("zolv.collections.HashMap" for the Map interface or a type that
// is no map class, else the declared map class) holding, in the given order,
// each argument's value boxed under its name. A present pre-evaluated value
// is used instead of lowering the argument again. TypeErrors at the call
// token: "Invalid named variadic argument for <f>", "Unsupported named
// variadic value type <T>"; at the argument: "named argument '<n>' of <f>
// must be a <V> (not a <T>)".
ILValue packNamedVariadicArguments(const std::shared_ptr<Context> &context, const TokenPtr &callToken,
                                   const std::vector<CallArgument> &arguments, const std::vector<std::size_t> &indexes,
                                   const std::string &parameterType, const std::string &displayName,
                                   const std::vector<std::optional<ILValue>> *evaluated);

// A new Object[] holding the arguments, each converted to an object.
// TypeErrors at the call token: "Named arguments are not supported for
// Invocable operator dispatch", "Invalid packed call argument".
ILValue emitPackedObjectArray(const std::shared_ptr<Context> &context, const TokenPtr &callToken,
                              const std::vector<std::shared_ptr<AbstractNode>> &arguments,
                              const std::string &displayName);

// The type holds a function value that emitInvocableInvoke calls:
// "zolv.reflection.Invocable" or "zolv.reflection.EvalFunctionWrapper".
bool isInvocableType(std::string_view typeName);

// Invokes the method of an Invocable receiver by name through
// Zolv_invokeReflectedMethodAt; one argument that is already an array is
// passed as the argument array. The result is unboxed into the IR type of
// the receiver type's result ("i8*" when it has none). TypeError "Invalid
// invocable receiver" for a receiver that is not an object. With a
// siteResultType the call takes the result as that type instead, checked
// where the callee returns it (Zolv_invokeCallbackValueAsAt). With
// singleParameter (the value's function type takes one parameter) one array
// argument is that parameter, packed as any other argument.
ILValue emitInvocableInvoke(const std::shared_ptr<Context> &context, const TokenPtr &callToken,
                            const ILValue &receiver, const std::vector<std::shared_ptr<AbstractNode>> &arguments,
                            const std::string &receiverType, const std::string &methodName,
                            const std::string &siteResultType = {}, bool singleParameter = false);

} // namespace zolv::compiler
