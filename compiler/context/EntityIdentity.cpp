// Entity identity type resolution: the key type of an entity class from its
// IdClass annotation or its Id / EmbeddedId members, over its superclasses.
#include "compiler/context/Context.h"

#include <unordered_set>

namespace zolv::compiler {

int Context::entityIdentityType(const std::string &typeName, std::string &identityType) const {
  identityType.clear();
  // No type, no identity.
  if (typeName.empty()) return 0;
  const Context &r = root();

  // Walk the class and its superclasses.
  std::unordered_set<std::string> visited;
  std::unordered_set<std::string> seenMembers;
  std::vector<std::string> collectedTypes;
  std::string current = typeName;
  while (!current.empty()) {
    // 3.1 A repeated class ends the walk.
    if (!visited.insert(current).second) break;

    // 3.2 The spellings of the class.
    StringList candidates{current};
    const std::string simple(simpleTypeNameView(current));
    pushBackUnique(candidates, simple);
    std::string package = r.packageOfType(current);
    if (package.empty()) package = r.packageOfType(simple);
    if (!package.empty() && !simple.empty()) pushBackUnique(candidates, package + "." + simple);

    // 3.3 An identity class decides at once.
    for (const std::string &candidate : candidates) {
      auto found = r.idClassTable_.find(candidate);
      if (found == r.idClassTable_.end()) continue;
      identityType = found->second;
      return 1;
    }

    // 3.4 Identity members, each once per walked class.
    for (const std::string &candidate : candidates) {
      auto found = r.identityMemberTable_.find(candidate);
      if (found == r.identityMemberTable_.end()) continue;
      for (const auto &[member, memberType] : found->second)
        if (seenMembers.insert(current + "." + member).second) collectedTypes.push_back(memberType);
    }

    // 3.5 The superclass.
    current = r.registeredSuperclassOf(current);
  }

  // The answer.
  if (collectedTypes.empty()) return 0;
  if (collectedTypes.size() > 1) return 2;
  identityType = collectedTypes.front();
  return 1;
}

} // namespace zolv::compiler
