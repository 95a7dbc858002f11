// Rules and projections shared by the declaration parsers: parameter-list
// views, the self type of a class, duplicate member tests and the result
// type of a body from its return statements.
#pragma once

#include "compiler/context/ContextRecords.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler {

class AbstractNode;
class ClassNode;
class MethodNode;
struct FunctionParam;

// The views of a parameter list that registrations take.
struct ParameterProjection {
  std::vector<std::string> names;
  std::vector<std::string> types;
  DefaultValueRuns defaults;
  std::vector<bool> notnull;
  std::vector<char> passingModes;
  bool positionalVariadic = false;
  std::int32_t positionalVariadicIndex = -1;
  bool namedVariadic = false;
  std::int32_t namedVariadicIndex = -1;
};
ParameterProjection projectParameters(const std::vector<FunctionParam> &parameters);

// The declared name, with "<" + parameter names joined by ", " + ">" for a generic type.
std::string classTypeNameWithParameters(const ClassNode &node);

// A constructor (or, with a name, a method of that name and generic arity)
// already among the class's children with the same parameter types and
// variadic positions.
bool hasDuplicateConstructor(const ClassNode &node, const std::vector<FunctionParam> &parameters);
bool hasDuplicateMethod(const ClassNode &node, const std::string &name, std::size_t genericCount,
                        const std::vector<FunctionParam> &parameters);

// The result type of a body from its return statements, nested functions and
// methods skipped: a bare return counts "Void", a literal its type and any
// other value "Object"; no return gives "Void"; equal types give that type,
// different ones "Object".
std::string inferFunctionReturnType(const AbstractNode &body);
// The type of a literal value ("Int", "Double", "String", "Char", "CodeUnit",
// "Boolean"); "Object" for any other value.
std::string literalValueType(const AbstractNode &value);

} // namespace zolv::compiler
