// Stand-in of ClassLoader::instantiateTypeName for the lookup tests, linked in
// place of the product's until generic instantiation is built: built-in and
// generic texts come back unchanged; a short name is qualified as
// resolveShortClassName finds it (its ambiguity error passes through).
#include "compiler/context/KnownTypes.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/sources/TypeNameResolution.h"

namespace zolv::compiler {

std::string ClassLoader::instantiateTypeName(const std::string &typeText, const std::shared_ptr<Context> &context,
                                             const std::shared_ptr<Token> &token) {
  if (typeText.empty() || builtinTypeNames().contains(typeText) || !context) return typeText;
  if (typeText.find_first_of("<[.") != std::string::npos) return typeText;
  const ShortNameMatch match = resolveShortClassName(typeText, context, token);
  return match.qualifiedName.empty() ? typeText : match.qualifiedName;
}

} // namespace zolv::compiler
