// The typing questions that code generation and the parser ask of expression
// typing (compiler/semantic/typing), which lies above them: the seam named
// "expression typing". Typing installs its implementation at start-up
// (installSemanticStage, compiler/semantic/SemanticStage.h); a test installs
// a double of its own. The free functions keep the names every caller uses.
#pragma once

#include "compiler/base/Seam.h"

#include <memory>
#include <string>

namespace zolv::compiler {

class ExpressionNode;
struct FunctionTypeParts;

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
  // The function signature of a callable value: a lambda (an untyped
  // parameter gives ""), a variable holding a function value, or a function
  // with a single plain overload. False when the value has none.
  virtual bool lambdaParameterTypes(const std::shared_ptr<ExpressionNode> &value, FunctionTypeParts &signature) = 0;
};

Seam<ExpressionTyping> &expressionTypingSeam();

inline std::string inferExpressionType(const std::shared_ptr<ExpressionNode> &expression) {
  return expressionTypingSeam().get().inferExpressionType(expression);
}
inline std::string inferExpressionTypeWithExpected(const std::shared_ptr<ExpressionNode> &expression,
                                                   const std::string &expected, const std::string &given) {
  return expressionTypingSeam().get().inferExpressionTypeWithExpected(expression, expected, given);
}
inline bool lambdaParameterTypes(const std::shared_ptr<ExpressionNode> &value, FunctionTypeParts &signature) {
  return expressionTypingSeam().get().lambdaParameterTypes(value, signature);
}

} // namespace zolv::compiler
