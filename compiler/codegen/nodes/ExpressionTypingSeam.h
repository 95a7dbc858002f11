// The typing questions that code generation and the parser ask of expression
// typing (compiler/semantic/typing), which lies above them: the seam named
// "expression typing". Typing installs its implementation at start-up
// (installSemanticStage, compiler/semantic/SemanticStage.h); a test installs
// a double of its own. The free functions keep the names every caller uses.
#pragma once

#include "compiler/base/Seam.h"
#include "compiler/base/Token.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler {

class AbstractNode;
class Context;
class ExpressionNode;
struct CallArgument;
struct FunctionOverload;
struct FunctionTypeParts;
struct MethodOverload;

class ExpressionTyping {
public:
  virtual ~ExpressionTyping();
  // The static type of the expression; "" when unknown. Throws only the
  // CompilerExceptions of the typing rules.
  virtual std::string inferExpressionType(const std::shared_ptr<ExpressionNode> &expression) = 0;
  // The type of the expression where a value of the expected type is
  // expected (given: the type already known for it, "" to infer it). May
  // record the concrete collection type of literals and the interface method
  // of lambdas.
  virtual std::string inferExpressionTypeWithExpected(const std::shared_ptr<ExpressionNode> &expression,
                                                      const std::string &expected, const std::string &given) = 0;
  // The type of a call's argument given to a parameter of the expected
  // type: a list literal for an array parameter is the array the call makes
  // of it when its elements fit; anything else as inferExpressionTypeWithExpected.
  virtual std::string argumentTypeWithExpected(const std::shared_ptr<ExpressionNode> &expression,
                                               const std::string &expected, const std::string &given) {
    return inferExpressionTypeWithExpected(expression, expected, given);
  }
  // The function signature of a callable value: a lambda (an untyped
  // parameter gives ""), a variable holding a function value, or a function
  // with a single plain overload. False when the value has none.
  virtual bool lambdaParameterTypes(const std::shared_ptr<ExpressionNode> &value, FunctionTypeParts &signature) = 0;
  // The type of an expression inside a lambda body whose parameters are
  // typed by the table (name to type, "" when untyped).
  virtual std::string lambdaBodyExpressionType(const std::shared_ptr<ExpressionNode> &body,
                                               const std::map<std::string, std::string> &parameterTypes) = 0;
  // A call of the variable `name` holding a function value: its arguments
  // checked against the variable's recorded signature (TypeErrors labelled
  // "lambda " + name); false when the variable has none.
  virtual bool lambdaFitsFunctionType(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                      const std::string &name,
                                      const std::vector<std::shared_ptr<AbstractNode>> &arguments,
                                      std::string *result) = 0;

  // ---- Typing helpers that code generation asks for ----------------------------------------
  // The qualified or instantiated name of the type the text refers to; "".
  virtual std::string resolveTypeReference(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                           const std::string &name) = 0;
  // Whether the part before the first '.' of the name names a type.
  virtual bool dottedHeadIsType(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                const std::string &name) = 0;
  // Retypes the arguments against one overload's parameter types; true when
  // at least one type changed. refinedTypes always starts as a copy.
  virtual bool refineArgumentTypesForOverload(const std::vector<CallArgument> &arguments,
                                              const FunctionOverload &overload,
                                              const std::vector<std::string> &argumentTypes,
                                              std::vector<std::string> &refinedTypes) = 0;
  // The common type of the two values of a conditional expression.
  virtual std::string commonOperandType(const std::shared_ptr<Context> &context,
                                        const std::shared_ptr<ExpressionNode> &first,
                                        const std::shared_ptr<ExpressionNode> &second) = 0;
  // Whether assigning a value of type value to a variable declared declared
  // may give the variable the more specific type (two instances of one
  // generic class).
  virtual bool genericInstanceRefines(const std::string &declared, const std::string &value,
                                      const std::shared_ptr<Context> &context, const TokenPtr &token) = 0;
};

Seam<ExpressionTyping> &expressionTypingSeam();

inline std::string inferExpressionType(const std::shared_ptr<ExpressionNode> &expression) {
  return expressionTypingSeam().get().inferExpressionType(expression);
}
inline std::string inferExpressionTypeWithExpected(const std::shared_ptr<ExpressionNode> &expression,
                                                   const std::string &expected, const std::string &given) {
  return expressionTypingSeam().get().inferExpressionTypeWithExpected(expression, expected, given);
}
inline std::string argumentTypeWithExpected(const std::shared_ptr<ExpressionNode> &expression,
                                            const std::string &expected, const std::string &given) {
  return expressionTypingSeam().get().argumentTypeWithExpected(expression, expected, given);
}
inline bool lambdaParameterTypes(const std::shared_ptr<ExpressionNode> &value, FunctionTypeParts &signature) {
  return expressionTypingSeam().get().lambdaParameterTypes(value, signature);
}
inline std::string lambdaBodyExpressionType(const std::shared_ptr<ExpressionNode> &body,
                                            const std::map<std::string, std::string> &parameterTypes) {
  return expressionTypingSeam().get().lambdaBodyExpressionType(body, parameterTypes);
}
inline bool lambdaFitsFunctionType(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                   const std::string &name, const std::vector<std::shared_ptr<AbstractNode>> &arguments,
                                   std::string *result) {
  return expressionTypingSeam().get().lambdaFitsFunctionType(context, token, name, arguments, result);
}
// The installed typing, for the helpers whose free functions are typing's own.
inline ExpressionTyping &installedTyping() { return expressionTypingSeam().get(); }

} // namespace zolv::compiler
