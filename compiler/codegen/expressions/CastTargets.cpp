/*
 * Settles type names for object casts at compile time: which class to test, whether the scope
 * knows the type, and how the operand's type is shown. The functions keep no state of their own
 * and work from the scope and the name passed in. Names go through
 * ClassLoader::instantiateTypeName, and an empty answer from it means the written target stands.
 */
#include "compiler/codegen/expressions/CastTargets.h"

#include "compiler/context/Context.h"
#include "compiler/context/ShownTypeNames.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/sources/ClassLoader.h"

#include <string_view>
#include <vector>

namespace zolv::compiler {

std::string concreteCastTargetName(const std::shared_ptr<Context> &scope, const TokenPtr &token,
                                   const std::string &target) {
  if (!scope) return target;
  std::string instance = ClassLoader::instantiateTypeName(target, scope, token);
  return instance.empty() ? target : instance;
}

std::string classOfSharedSimpleName(const std::shared_ptr<Context> &scope, const TokenPtr &token,
                                    const std::string &name) {
  // Only a bare simple name can be such a key; a qualified, generic, array or "$" name ends here.
  if (!scope || name.empty() || name.find_first_of(".<[$") != std::string::npos) return {};
  // The simple name is the key of a class of a package; the scope may see
  // another class of that name (before that one is even loaded here).
  bool found = false;
  const std::string keyPackage = scope->registeredPackageOfType(name, found);
  if (keyPackage.empty()) return {};
  std::string seen = ClassLoader::instantiateTypeName(name, scope, token);
  // Both spellings of the key's own class count as the one seen.
  if (seen == name || seen == keyPackage + "." + name) return {};
  return seen;
}

bool isKnownCastType(const Context &scope, const std::string &type) {
  if (scope.isKnownType(type)) return true;
  const std::string_view element = withoutArraySuffixes(type);
  // The size comparison shows that an array suffix was really removed; a plain name has already
  // been refused above.
  return element.size() != type.size() && !element.empty() && scope.isKnownType(element);
}

std::string shownCastOperandType(const std::string &type) {
  std::string shown = shownTypeName(type);
  std::string base;
  std::vector<std::string> arguments;
  // Only a one-argument Array is rewritten: "zolv.collections.Array<Shape>" becomes "Shape[]",
  // while other generic types keep their shown form.
  if (splitBaseAndGenericArguments(shown, base, arguments) && arguments.size() == 1 &&
      (base == "zolv.collections.Array" || base == "Array"))
    return arguments.front() + "[]";
  return shown;
}

} // namespace zolv::compiler
