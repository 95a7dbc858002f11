/*
 * Compares two type names by resolving both and, when they do not settle the matter themselves,
 * descending into their generic arguments. Names go through their display form first, so a generic
 * instance shows its arguments as text that genericArgumentsOfTypeName can split.
 */
#include "compiler/codegen/expressions/TypeNameClashes.h"

#include "compiler/context/TypeNameGrammar.h"
#include "compiler/sources/ClassLoader.h"

#include <algorithm>

namespace zolv::compiler {

std::vector<std::string> genericArgumentsOfTypeName(const std::string &typeName) {
  const std::size_t open = typeName.find('<');
  const std::size_t close = typeName.rfind('>');
  // A name with no brackets, or with a '>' before its first '<', has no arguments.
  if (open == std::string::npos || close == std::string::npos || close <= open) return {};
  return splitGenericArguments(std::string_view(typeName).substr(open + 1, close - open - 1));
}

bool typeNamesConflict(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                       const std::string &first, const std::string &second) {
  // Display forms, resolved.
  const std::string firstDisplay = ClassLoader::displayTypeName(first, context, token);
  const std::string secondDisplay = ClassLoader::displayTypeName(second, context, token);
  const std::string firstResolved = ClassLoader::resolveTypeName(firstDisplay, context, token);
  const std::string secondResolved = ClassLoader::resolveTypeName(secondDisplay, context, token);
  // Two different classes of one simple name.
  if (!firstResolved.empty() && !secondResolved.empty() && firstResolved != secondResolved) {
    // Different classes settle the answer at once: a.Item against b.Item is a clash, a.Item
    // against a.Other is not, and their arguments are not compared.
    return simpleTypeName(firstResolved) == simpleTypeName(secondResolved);
  }
  // The generic arguments, pair by pair.
  const std::vector<std::string> firstArguments = genericArgumentsOfTypeName(firstDisplay);
  const std::vector<std::string> secondArguments = genericArgumentsOfTypeName(secondDisplay);
  // Arguments beyond the shorter list have no partner and are ignored. Box<a.Item> against
  // Box<b.Item> clashes through its first pair.
  const std::size_t pairs = std::min(firstArguments.size(), secondArguments.size());
  for (std::size_t i = 0; i < pairs; ++i) {
    if (typeNamesConflict(context, token, firstArguments[i], secondArguments[i])) return true;
  }
  return false;
}

} // namespace zolv::compiler
