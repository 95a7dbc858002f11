/*
 * Rejects a call that would hand null to a notnull parameter of its chosen overload.
 * checkNotnullArguments binds the arguments to the overload's parameters and passes each pairing
 * to checkNotnullArgument, which asks argumentNullness about the value, or looks at the default
 * when nothing was bound, and throws a TypeError. Only what is known while compiling counts, so a
 * value of unknown state passes. The state of a plain variable comes from the current
 * ILGenContext, so the result depends on what has been recorded there by then.
 */
#include "compiler/codegen/expressions/CallArgumentChecks.h"

#include "compiler/codegen/expressions/CallArguments.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/context/ShownTypeNames.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"

namespace zolv::compiler {

// Judges by the node's token alone and infers no type. A missing value, a node that is not a
// ValueExpressionNode or a number literal gives 0, which a caller must read as "may be null".
std::uint8_t argumentNullness(const std::shared_ptr<ExpressionNode> &value) {
  const auto *node = dynamic_cast<const ValueExpressionNode *>(value.get());
  if (node == nullptr || !node->token) return 0;
  const Token &token = *node->token;
  switch (token.type) {
  case TokenTypes::KEYWORD: return token.text == "null" ? 1 : 0;
  case TokenTypes::CHAR:
  case TokenTypes::CODE_UNIT:
  case TokenTypes::STRING:
  case TokenTypes::REGEX: return 2;
  case TokenTypes::IDENTIFIER:
    // A dotted name such as a.b is no plain variable, so its state stays unknown.
    if (token.text.find('.') != std::string::npos) return 0;
    return currentILGenContext().variableKind(token.text);
  default: return 0;
  }
}

std::string calleeDisplayName(const std::string &callee) {
  // Only the part before the last dot is converted: "a.B.run" becomes the display form of "a.B"
  // followed by ".run". Without a dot the whole name is converted.
  const std::size_t dot = callee.rfind('.');
  if (dot == std::string::npos) return withoutFileKeys(ClassLoader::displayTypeName(callee, nullptr, nullptr));
  return withoutFileKeys(ClassLoader::displayTypeName(callee.substr(0, dot), nullptr, nullptr)) + callee.substr(dot);
}

std::string parameterDisplayName(const std::vector<std::string> &parameterNames, std::size_t index) {
  if (index < parameterNames.size() && !parameterNames[index].empty()) return parameterNames[index];
  // Positions are shown from one: index 0 without a name gives "arg1".
  return "arg" + std::to_string(index + 1);
}

template <class Overload>
void checkNotnullArgument(std::size_t j, std::int32_t bound, const std::shared_ptr<ExpressionNode> &value,
                          const Overload &overload, const std::string &callee, const std::shared_ptr<Token> &token) {
  // The bits may be fewer than the parameters; a parameter without a bit accepts null.
  if (j >= overload.notnullBits.size() || !overload.notnullBits[j]) return;
  if (argumentNullness(value) != 1) {
    // An argument was passed and is not known to be null, so the default plays no part.
    if (bound >= 0) return;
    // An omitted argument takes its default: only a default of null fails.
    if (j >= overload.defaultValues.size()) return;
    // The default is held as tokens, so just the single keyword null fails here; a longer default
    // expression passes, whatever it evaluates to.
    const TokenRun &run = overload.defaultValues[j];
    if (run.size() != 1 || !run.front() || run.front()->type != TokenTypes::KEYWORD || run.front()->text != "null") {
      return;
    }
  }
  // The number is the argument's place in the call, while the name is the parameter's: f(b =
  // null), with b declared second, reports argument 1 and parameter 'b'. An omitted argument has
  // no place, so the parameter's own position stands in.
  const std::size_t number = bound < 0 ? j : static_cast<std::size_t>(bound);
  throw CompilerException(value && value->token ? value->token : token,
                          "argument " + std::to_string(number + 1) + " of " + calleeDisplayName(callee) +
                              " cannot be null: parameter '" + parameterDisplayName(overload.parameterNames, j) +
                              "' is notnull",
                          CompilerException::TypeErrorKind);
}

template <class Overload>
void checkNotnullArguments(const std::vector<CallArgument> &arguments, const Overload &overload,
                           const std::string &callee, const std::shared_ptr<Token> &token) {
  const std::size_t count = overload.parameterTypes.size();
  const auto isNotnull = [&](std::size_t j) { return j < overload.notnullBits.size() && overload.notnullBits[j]; };
  bool anyNotnull = false;
  for (std::size_t j = 0; j < count; ++j) anyNotnull = anyNotnull || isNotnull(j);
  if (count == 0 || !anyNotnull) return;
  // Arguments that do not bind raise no error here, since no value can then be matched to a
  // parameter.
  ArgumentBinding binding;
  if (!bindArgumentsToParameters(arguments, overload.parameterNames, overload.parameterTypes.size(),
                                 overload.positionalVariadic, overload.positionalVariadicIndex, overload.namedVariadic,
                                 overload.namedVariadicIndex, binding)) return;
  const auto check = [&](std::size_t j, std::int32_t bound, const std::shared_ptr<ExpressionNode> &value) {
    checkNotnullArgument(j, bound, value, overload, callee, token);
  };
  // The walk goes by parameter, not by argument, so that omitted arguments are seen too and their
  // defaults checked.
  for (std::size_t j = 0; j < count; ++j) {
    const auto index = static_cast<std::int32_t>(j);
    if (overload.positionalVariadic && overload.positionalVariadicIndex == index) {
      // Each argument gathered by a variadic parameter is checked on its own; when there are none,
      // nothing is checked, not even a default.
      for (const std::size_t b : binding.variadicArguments) check(j, static_cast<std::int32_t>(b), arguments[b].value);
    } else if (overload.namedVariadic && overload.namedVariadicIndex == index) {
      for (const std::size_t b : binding.namedVariadicArguments) check(j, static_cast<std::int32_t>(b), arguments[b].value);
    } else {
      // A bound of -1 with no value sends the check to the parameter's default.
      const std::int32_t bound = j < binding.parameterArguments.size() ? binding.parameterArguments[j] : -1;
      const bool inRange = bound >= 0 && static_cast<std::size_t>(bound) < arguments.size();
      check(j, bound, inRange ? arguments[static_cast<std::size_t>(bound)].value : nullptr);
    }
  }
}

// The template bodies live in this source file, so another overload type needs its own
// instantiation here before other files can link against it.
template void checkNotnullArgument<FunctionOverload>(std::size_t, std::int32_t, const std::shared_ptr<ExpressionNode> &,
                                                     const FunctionOverload &, const std::string &,
                                                     const std::shared_ptr<Token> &);
template void checkNotnullArgument<MethodOverload>(std::size_t, std::int32_t, const std::shared_ptr<ExpressionNode> &,
                                                   const MethodOverload &, const std::string &,
                                                   const std::shared_ptr<Token> &);
template void checkNotnullArgument<ConstructorOverload>(std::size_t, std::int32_t,
                                                        const std::shared_ptr<ExpressionNode> &,
                                                        const ConstructorOverload &, const std::string &,
                                                        const std::shared_ptr<Token> &);
template void checkNotnullArguments<FunctionOverload>(const std::vector<CallArgument> &, const FunctionOverload &,
                                                      const std::string &, const std::shared_ptr<Token> &);
template void checkNotnullArguments<MethodOverload>(const std::vector<CallArgument> &, const MethodOverload &,
                                                    const std::string &, const std::shared_ptr<Token> &);
template void checkNotnullArguments<ConstructorOverload>(const std::vector<CallArgument> &, const ConstructorOverload &,
                                                         const std::string &, const std::shared_ptr<Token> &);

} // namespace zolv::compiler
