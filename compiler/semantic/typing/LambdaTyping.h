// Lambdas and other callable values meeting the type system: the signature
// of a callable expression, the adaptation of a lambda to a single-method
// interface, and the checks of calls whose callee has a function type.
// (lambdaParameterTypes itself is declared in ExpressionTyping.h.)
#pragma once

#include "compiler/base/Token.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler {

class AbstractNode;
class Context;
class ExpressionNode;

// Adapts a lambda to the interface `expected` when the interface has
// exactly one abstract public method a lambda of its arity can implement:
// writes the interface type, records the method on the lambda node, true.
// Never throws.
bool lambdaExpressionType(const std::shared_ptr<ExpressionNode> &node, const std::string &expected,
                          const std::shared_ptr<Context> &context, const TokenPtr &token, std::string &out);

// Throws the TypeErrors of arguments that do not fit the parameter types;
// an argument of no known type is not checked (a bare parameter of a lambda,
// which no scope declares, is checked when the call runs). With the
// parameter types of the lambda whose body holds the call, an argument of a
// known type takes the type the body's operands have ([p][0] of a Double
// parameter p is a Double), unless it reads a parameter written without a
// type.
void checkArgumentsAgainstFunctionType(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                       const std::string &label, const std::vector<std::string> &parameterTypes,
                                       const std::vector<std::shared_ptr<AbstractNode>> &arguments,
                                       const std::map<std::string, std::string> *bodyParameterTypes = nullptr);
// A call of an expression of function type: checks the arguments and gives
// the function's result type. False when the callee has no function type.
bool callableFitsFunctionType(const std::shared_ptr<Context> &context, const TokenPtr &token,
                              const std::string &calleeType, const std::vector<std::shared_ptr<AbstractNode>> &arguments,
                              std::string *result);
// A call of a variable holding a function value, by the variable's name
// (callers use lambdaFitsFunctionType of the seam).
bool lambdaFitsFunctionTypeImpl(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &name,
                            const std::vector<std::shared_ptr<AbstractNode>> &arguments, std::string *result);

// The callable expression is a lambda node.
bool isLambdaNode(const std::shared_ptr<AbstractNode> &node);

}  // namespace zolv::compiler
