// Type shapes and type-parameter substitution: the few operations on type
// texts that still name generic parameters, shared by type-argument
// inference, body substitution, specialised method nodes and generic type
// matching.
//
// The substitution itself is the type context's substituteGenericParameters
// (TypeEquivalence.h) and the trimming is trimTypeText (TypeNameText.h).
// Every function here is pure apart from tryEnsureClassLoaded; any thread may
// call them.
#pragma once

#include "compiler/base/Token.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

class Context;

// The shape of a type text: Map<String, List<Int>>[] has the base Map, the
// arguments String and List<Int> and the array suffix "[]".
struct TypeShape {
  std::string base;                    // trimmed; the whole trimmed text without an argument list
  std::vector<std::string> arguments;  // trimmed, empty ones left out
  std::string arraySuffix;             // the trailing "[]" pairs in their order

  bool operator==(const TypeShape &) const = default;
};

TypeShape parseTypeShape(std::string_view typeText);

// The text substituted as a whole when that changes it; else only its leading
// Name<...> part is substituted and the rest is kept as written.
// substituteGenericParameters, an array of a parameter included: T[] and
// T[][] become arrays of T's argument (the substitution itself leaves a
// parameter followed by brackets as it is).
std::string substituteTypeParametersAndArrays(const std::string &text, const std::vector<std::string> &names,
                                              const std::vector<std::string> &typeArguments);

std::string substituteInGenericHead(const std::string &text, const std::vector<std::string> &names,
                                    const std::vector<std::string> &typeArguments);

// The text carries a generic argument list closed by a '>' of its own (the
// '>' of a function type's "->" does not close it).
bool hasGenericArgumentList(std::string_view text);

// ClassLoader::ensureClassLoaded with every failure ignored.
void tryEnsureClassLoaded(const std::string &typeName, const std::shared_ptr<Context> &context,
                          const TokenPtr &token);

}  // namespace zolv::compiler
