// The arguments of a call as records: positional and named arguments
// (written name = value) split apart and put in source order, with the
// static type of each value.
#pragma once

#include "compiler/context/OverloadBinding.h"  // ArgumentBinding
#include "compiler/base/Token.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler {

class AbstractNode;
class Context;
class ExpressionNode;
struct ConstructorOverload;
struct MethodOverload;

// One call argument after normalisation.
struct CallArgument {
  std::string name;                       // empty for a positional argument
  std::shared_ptr<ExpressionNode> value;  // null when the raw argument was no expression
  TokenPtr nameToken;                     // the name's identifier token; null when positional
};

// The records of a call's raw arguments: "," chains flattened, named
// arguments split; sorted into source order when any is named. Throws the
// SyntaxErrors "Duplicate named argument '" + name + "'" and "Positional
// arguments cannot follow named arguments".
std::vector<CallArgument> normalizeNamedArguments(const std::vector<std::shared_ptr<AbstractNode>> &arguments);
// Appends the records of one argument expression (a "," chain gives several).
void appendCallArguments(std::vector<CallArgument> &out, const std::shared_ptr<ExpressionNode> &expression);
// The record of one argument expression.
CallArgument callArgumentFromExpression(const std::shared_ptr<ExpressionNode> &expression);
// a stands before b in the same source (by line, then column).
bool callArgumentPositionLess(const CallArgument &a, const CallArgument &b);
// The records' names, one per record ("" for a positional argument).
std::vector<std::string> argumentNamesOf(const std::vector<CallArgument> &arguments);
// Binds the arguments to the parameters as call lowering does
// (bindArgumentsTo, a positional argument after a named one refused, default
// values not asked for).
bool bindArgumentsToParameters(const std::vector<CallArgument> &arguments,
                               const std::vector<std::string> &parameterNames, std::size_t parameterCount,
                               bool positionalVariadic, std::int32_t positionalVariadicIndex, bool namedVariadic,
                               std::int32_t namedVariadicIndex, ArgumentBinding &binding);
// The argument types re-typed against one overload (ConstructorOverload or
// MethodOverload): adapted starts as a copy of types; each argument bound to
// a fixed parameter gets its type where a value of the parameter's type is
// expected (lambdas, collection literals), else the parameter's type when an
// implicit conversion takes it there. True when any type changed; false
// (adapted a plain copy) when the arguments do not bind.
template <class Overload>
bool adaptArgumentTypesToOverload(const std::vector<CallArgument> &arguments, const Overload &overload,
                                  const std::vector<std::string> &types, std::vector<std::string> &adapted);
extern template bool adaptArgumentTypesToOverload<ConstructorOverload>(const std::vector<CallArgument> &,
                                                                       const ConstructorOverload &,
                                                                       const std::vector<std::string> &,
                                                                       std::vector<std::string> &);
extern template bool adaptArgumentTypesToOverload<MethodOverload>(const std::vector<CallArgument> &,
                                                                  const MethodOverload &,
                                                                  const std::vector<std::string> &,
                                                                  std::vector<std::string> &);
// The constructor overload of the class that accepts the arguments, retyping
// them against each overload when the Context's own resolution fails; the
// class may be named with its generic parameters ("Box<T>").
bool selectConstructorOverloadForArguments(const std::shared_ptr<Context> &context, const std::string &className,
                                           const std::vector<CallArgument> &arguments, ConstructorOverload &overload);

// The static type of an argument value: "" for none, "null" for the literal
// null, else its inferred type.
std::string callArgumentTypeName(const std::shared_ptr<ExpressionNode> &value);

}  // namespace zolv::compiler
