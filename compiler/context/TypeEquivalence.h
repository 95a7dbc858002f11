// Type equivalence and generic substitution: comparing type texts that may
// be spelled differently and rewriting generic parameters into arguments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

class Context;

// A and B denote the same type for overload scoring: structurally for generic
// and array types, otherwise by their package-qualified bases, and an
// unqualified name against any name of the same simple name.
bool typesEquivalentForOverload(const Context *context, std::string_view a, std::string_view b);
// Structural equivalence over resolved type keys: arrays by element, generic
// instances by base and arguments, a raw type equal to its instance over
// Object arguments, unqualified names by simple name.
bool typeNamesEquivalent(const Context *context, std::string_view a, std::string_view b);
// The class loader's concrete name of the type, prefixed with its package
// when it has no '.'; empty for a null context or an empty name.
std::string qualifiedTypeNameThroughLoader(const Context *context, std::string_view typeName);
// The two classes are the same for access checks.
bool sameClassForAccess(const Context *context, std::string_view a, std::string_view b);

// The type with every generic parameter that stands as a whole type name
// (alone, as a generic argument or as a function-type part) replaced by the
// argument at the same position; only positions both lists have are used.
std::string substituteGenericParameters(std::string_view type, const std::vector<std::string> &parameters,
                                        const std::vector<std::string> &arguments);

// The two texts are equal, or their simple names (simpleTypeNameView) are:
// zolv.collections.List<Int> and List count as the same type name.
bool sameTypeName(std::string_view a, std::string_view b);

}  // namespace zolv::compiler
