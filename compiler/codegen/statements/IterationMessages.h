// Fixed diagnostic texts of loop iteration and destructuring, shared by
// the code that throws them.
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
};

}  // namespace zolv::compiler
