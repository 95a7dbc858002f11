// The fixed diagnostic texts of expression typing, shared by the code that
// throws them. Messages are these texts joined with names and types.
#pragma once

#include <string>

namespace zolv::compiler {

struct TypingMessages {
  // "Unknown type " + the declared text (TypeError).
  static inline const std::string unknownType = "Unknown type ";
  // "Unknown generic method " + owner + "." + method (TypeError).
  static inline const std::string unknownGenericMethod = "Unknown generic method ";
  // "lambda return type must be " + declared + " (not " + body type + ")" (TypeError).
  static inline const std::string lambdaReturnTypeMustBe = "lambda return type must be ";
  // label + " expects " + count + " argument(s), got " + count (TypeError).
  static inline const std::string expectsArguments = " expects ";
  static inline const std::string argumentsGot = " argument(s), got ";
  // "argument " + i + " of " + label + " must be a " + type + " (not a " + type + ")" (TypeError).
  static inline const std::string argumentPrefix = "argument ";
  static inline const std::string argumentOf = " of ";
  static inline const std::string mustBeA = " must be a ";
  static inline const std::string notA = " (not a ";
  // The labels of the two callee kinds of function-typed calls.
  static inline const std::string callableExpressionLabel = "callable expression";
  static inline const std::string lambdaLabelPrefix = "lambda ";
  // "cannot instantiate interface " + name + " (is abstract)" (TypeError).
  static inline const std::string cannotInstantiateInterface = "cannot instantiate interface ";
  static inline const std::string isAbstractSuffix = " (is abstract)";
};

}  // namespace zolv::compiler
