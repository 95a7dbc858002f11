/*
 * Searches a type text recursively for a generic type parameter: the trimmed text is tested whole,
 * then split so that each generic argument goes through the same test.
 */
#include "compiler/context/GenericParameterMentions.h"

#include "compiler/context/Context.h"
#include "compiler/context/TypeNameGrammar.h"

#include <algorithm>
#include <string>
#include <vector>

namespace zolv::compiler {

bool mentionsGenericParameter(std::string_view type, const std::shared_ptr<Context> &context) {
  if (!context) return false;
  const std::string_view trimmed = trimWhitespaceView(type);
  if (context->isGenericTypeParameter(trimmed)) return true;
  std::string base;
  std::vector<std::string> arguments;
  if (!splitBaseAndGenericArguments(trimmed, base, arguments)) return false;
  // Stops at the first hit; an empty argument list yields false.
  return std::any_of(arguments.begin(), arguments.end(),
                     [&](const std::string &argument) { return mentionsGenericParameter(argument, context); });
}

} // namespace zolv::compiler
