// The element types of iteration: what a for loop or a comprehension binds
// when it walks a value of a given type, and the destructuring of map
// entries and tuples into several loop variables.
//
// Typing questions only; errors of class loading pass through.
#pragma once

#include "compiler/base/Token.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler {

class Context;

// What destructuring a source gives: kind 0 none, 1 map (key and value
// types), 2 tuple (the tuple's element types).
struct DestructuringSource {
  std::int32_t kind = 0;
  std::vector<std::string> elementTypes;
};

// The static type of the elements of a value of the iterable type; "" when
// it cannot be told.
std::string iterationElementType(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                 const std::string &iterableType);
// The type iterates as text (String).
bool isStringIterable(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &type);
// The generic arguments of the first list-like or set interface the type
// implements; false when none has arguments.
bool collectionInterfaceArguments(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                  const std::string &type, std::vector<std::string> &arguments);
DestructuringSource classifyDestructuringSource(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                                const std::string &iterableType);
// Throws the TypeError of a map or tuple source bound to the wrong number of variables.
void checkDestructuringArity(const DestructuringSource &source, std::size_t variableCount, const TokenPtr &token);
// One element type per loop variable (at least one); throws for a shape
// that cannot be destructured.
std::vector<std::string> destructuringElementTypes(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                                   const std::string &iterableType, std::size_t variableCount);

}  // namespace zolv::compiler
