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
#include <string_view>
#include <vector>

namespace zolv::compiler {

class AbstractNode;
class Context;
class ExpressionNode;
struct ConstructorOverload;
struct MethodOverload;
struct FunctionOverload;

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
// The parameter names of one overload of a callee; a named-variadic overload
// takes any name.
struct ParameterNameList {
  std::vector<std::string> names;
  bool takesAnyName = false;
};
// When a named argument names no parameter of any overload: "<callee> has no
// parameter named '<name>'", with " (did you mean '<parameter>'?)" for a name
// one edit (four or five letters) or two (longer) away from a parameter's, then "; its parameters are a, b",
// "; it takes no parameters" or, for overloads with different names, "; its
// overloads take (a, b) or (c)". position becomes the argument's name token
// (the call's token when it has none). Empty when every name is some
// overload's parameter.
std::string unknownArgumentNameMessage(const std::vector<CallArgument> &arguments,
                                       const std::vector<ParameterNameList> &overloads, const std::string &callee,
                                       TokenPtr &position);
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
// The simpler mapping of arguments to parameters (no variadic positions): an
// argument index per parameter, -1 when unmapped. Without names argument i
// goes to parameter i; with names, a named argument to its parameter and a
// positional one to the next unmapped parameter, positional arguments after
// named ones included. False on an unknown or repeated name, on a positional
// argument left over, or on more arguments than parameters (unless variadic).
bool mapNamedArgumentsToParameters(const std::vector<CallArgument> &arguments,
                                   const std::vector<std::string> &parameterNames, std::size_t parameterCount,
                                   bool variadic, std::vector<std::int32_t> &argumentForParameter);
// A user function's overload (chosen by the Context, received in overload
// whatever the answer) takes every argument exactly as typed: each bound to a
// parameter that is not variadic, of a type that is neither unknown, null,
// Object nor untyped, and equal to the parameter's type once both are
// instantiated.
bool hasExactlyMatchingOverload(const std::shared_ptr<Context> &context, const std::string &functionName,
                                const std::vector<CallArgument> &arguments, FunctionOverload &overload);

// The overload of the program's function that the arguments of these types
// take; when none does, the arguments are retyped against each overload in
// turn (a lambda whose parameters have no type, as the parameter's function
// type types it), and the first overload the retyped ones take is chosen.
bool chooseFunctionOverload(const std::shared_ptr<Context> &context, const std::string &functionName,
                            const std::vector<std::string> &argumentNames, const std::vector<CallArgument> &arguments,
                            const std::vector<std::string> &argumentTypes, FunctionOverload &chosen);

// The constructor overload of the class that accepts the arguments, retyping
// them against each overload when the Context's own resolution fails; the
// class may be named with its generic parameters ("Box<T>").
bool selectConstructorOverloadForArguments(const std::shared_ptr<Context> &context, const std::string &className,
                                           const std::vector<CallArgument> &arguments, ConstructorOverload &overload);
// The same with the arguments' static types given, one per argument (a
// lambda body types its parameters' uses, which no scope declares).
bool selectConstructorOverloadForArguments(const std::shared_ptr<Context> &context, const std::string &className,
                                           const std::vector<CallArgument> &arguments,
                                           const std::vector<std::string> &argumentTypes, ConstructorOverload &overload);

// The static type of an argument value: "" for none, "null" for the literal
// null, else its inferred type.
std::string callArgumentTypeName(const std::shared_ptr<ExpressionNode> &value);

// A token made by the compiler: no tokenizer, the kind and text given, the
// position, source name, call and postfix markers and argument count of the
// position token (line 1, column 1 and the default source name without one).
TokenPtr makeSyntheticToken(const TokenPtr &position, TokenTypes kind, std::string text);
// A copy of the token made that way; null for null.
TokenPtr cloneToken(const TokenPtr &token);

// The identifiers the parser writes for an omitted slice bound.
inline constexpr std::string_view sliceMissingStartMarker = "__zolv_slice_missing_start__";
inline constexpr std::string_view sliceMissingStopMarker = "__zolv_slice_missing_stop__";
inline constexpr std::string_view sliceMissingStepMarker = "__zolv_slice_missing_step__";
// The marker an expression is (an identifier value with exactly one of the
// three texts), else "".
std::string sliceMissingMarkerOf(const std::shared_ptr<ExpressionNode> &expression);

}  // namespace zolv::compiler
