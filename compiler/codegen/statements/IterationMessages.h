// Fixed diagnostic texts of for loops, iteration and destructuring, shared
// by the code that throws them and its tests.
#pragma once

#include <string>

namespace zolv::compiler {

struct IterationMessages {
  static inline const std::string mapDestructuringArity = "Map destructuring requires exactly two loop variables";
  // "Tuple destructuring requires " + count + " loop variable(s), not " + count.
  static inline const std::string tupleDestructuringRequires = "Tuple destructuring requires ";
  static inline const std::string tupleDestructuringNot = " loop variable(s), not ";
  static inline const std::string destructuringSourceRequired =
      "Destructuring requires a Map source or an iterable of Tuple values";

  // Counted loops.
  static inline const std::string rangeNeedsVariable = "for statement requires a loop variable name";
  static inline const std::string rangeNeedsBounds = "for statement requires start and end values";
  // "for loop bounds must be numeric (not " + IR type + ")".
  static inline const std::string rangeBoundsNumericPrefix = "for loop bounds must be numeric (not ";
  static inline const std::string zeroStepErrorType = "ValueException";
  static inline const std::string zeroStep = "for loop step cannot be zero";

  // Collection loops.
  static inline const std::string forInNeedsCollection = "for-in requires a collection expression";
  static inline const std::string forInNeedsVariable = "for-in requires a loop variable";
  static inline const std::string forDestructuringSource =
      "for destructuring requires a Map source or an iterable of Tuple values";
  static inline const std::string forInNeedsObject = "for-in requires an object collection";
  // The query result's type + this.
  static inline const std::string queryNotIterable = " is not iterable; iterate its rows through toList()";
  // "for loop variable " + name + " of type " + type + " cannot hold the " + element + " elements of its iterable".
  static inline const std::string elementMismatchPrefix = "for loop variable ";
  static inline const std::string elementMismatchType = " of type ";
  static inline const std::string elementMismatchHold = " cannot hold the ";
  static inline const std::string elementMismatchSuffix = " elements of its iterable";
};

}  // namespace zolv::compiler
