// SourceClassLoader::ownUnitDefaultInstance: the instance a construction
// without type arguments names by a generic class of the requesting unit.
#include "compiler/sources/SourceClassLoader.h"

#include "compiler/base/Token.h"
#include "compiler/context/Context.h"
#include "compiler/context/TypeEquivalence.h"
#include "compiler/sources/ClassHeaders.h"
#include "compiler/sources/ClassLoader.h"

#include <unordered_map>
#include <vector>

namespace zolv::compiler {

namespace {

std::string afterLastSeparator(const std::string &name) {
  const std::size_t cut = name.find_last_of(".$");
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

} // namespace

std::string SourceClassLoader::ownUnitDefaultInstance(const std::string &writtenName,
                                                      const std::shared_ptr<Context> &context,
                                                      const std::shared_ptr<Token> &token) {
  if (!context || !token || !token->sourceName || token->sourceName->empty()) return {};
  // Only a bare name, or a bare name with an empty argument list.
  std::string base = writtenName;
  if (base.ends_with("<>")) base.resize(base.size() - 2);
  if (base.empty() || base.find_first_of(".<>[]$ ") != std::string::npos) return {};
  // Inside the class's own body the name is the class with its own parameters.
  std::string current = context->currentClassName();
  current = current.substr(0, current.find('<'));
  if (!current.empty() && afterLastSeparator(current) == base) return {};
  // A generic class the requesting unit declares.
  const std::string unit = ClassLoader::sourceUnitOf(*token->sourceName);
  if (unit.empty()) return {};
  std::unordered_map<std::string, std::string> defaults;
  const std::vector<GenericParamSpec> parameters = readClassGenericParameters(unit, base, defaults);
  if (parameters.empty()) return {};
  // Each argument its default, seeing the arguments before it.
  std::vector<std::string> names;
  for (const GenericParamSpec &parameter : parameters) names.push_back(parameter.name);
  std::vector<std::string> arguments;
  for (const GenericParamSpec &parameter : parameters) {
    const auto found = defaults.find(parameter.name);
    arguments.push_back(found == defaults.end() || found->second.empty()
                            ? std::string("Object")
                            : substituteGenericParameters(found->second, names, arguments));
  }
  std::string text = base + "<";
  for (std::size_t i = 0; i < arguments.size(); ++i) text.append(i == 0 ? "" : ", ").append(arguments[i]);
  text += ">";
  return ClassLoader::instantiateTypeName(text, context, token);
}

} // namespace zolv::compiler
