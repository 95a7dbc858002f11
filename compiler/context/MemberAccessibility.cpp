// Member accessibility: may the code of this scope use a member of the given
// visibility declared by the owner class.
#include "compiler/context/ClassLoaderCalls.h"
#include "compiler/context/Context.h"
#include "compiler/context/TypeEquivalence.h"

namespace zolv::compiler {

namespace {

bool hasSameSimpleName(std::string_view a, std::string_view b) { return simpleTypeNameView(a) == simpleTypeNameView(b); }

// Trimmed, without array suffixes, a generated instance as its source-level
// name, qualified with its package when unqualified.
std::string accessTypeName(const Context &context, const std::string &name) {
  std::string text(withoutArraySuffixes(trimSpacesAndTabs(name)));
  std::string registered;
  if (classloadercalls::instanceBaseName(text, registered) && !registered.empty()) text = registered;
  if (text.empty() || text.find('.') != std::string::npos) return text;
  const std::string package = context.packageOfType(text);
  return package.empty() ? text : package + "." + text;
}

// The package of a class: registered, else the part before its last '.'.
std::string packageOfClass(const Context &context, const std::string &name) {
  std::string package = context.packageOfType(name);
  if (!package.empty()) return package;
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(0, dot);
}

// S's superclass chain reaches X (by simple name first, as the receiver rule asks).
bool superclassReaches(const Context &context, const std::string &start, const std::string &target) {
  const std::string superclass = context.superClassOf(start);
  if (superclass.empty()) return false;
  if (hasSameSimpleName(superclass, target)) return true;
  return context.isSameOrSubclassOf(superclass, target);
}

} // namespace

bool Context::isAccessible(const std::string &owner, std::int32_t visibility, const std::string &receiverType,
                           bool skipReceiver) const {
  const std::string current = currentClassName();
  switch (visibility) {
  case VisibilityPackage: {
    const std::string ownerPackage = packageOfClass(*this, owner);
    std::string accessingPackage = current.empty() ? packageName() : packageOfClass(*this, current);
    if (accessingPackage.empty()) accessingPackage = packageName();
    return ownerPackage == accessingPackage;
  }
  case VisibilityPrivate:
    return !current.empty() && sameClassForAccess(this, current, owner);
  case VisibilityProtected: {
    if (current.empty()) return false;
    // 1-3. Same class, or a subclass by any spelling.
    const bool same = sameClassForAccess(this, current, owner);
    bool sub = isSameOrSubclassOf(current, owner);
    const std::string x = accessTypeName(*this, current);
    const std::string y = accessTypeName(*this, owner);
    if (!sub && !x.empty() && !y.empty()) sub = hasSameSimpleName(x, y) || superclassReaches(*this, x, y);
    const std::string_view simpleCurrent = simpleTypeNameView(current);
    if (!sub && !simpleCurrent.empty() && simpleCurrent != current)
      sub = isSameOrSubclassOf(std::string(simpleCurrent), owner);
    // 4-5. The receiver of a subclass's access must be the accessing class or below it.
    if (same) return true;
    if (!sub) return false;
    if (skipReceiver || receiverType.empty()) return true;
    const std::string z = accessTypeName(*this, receiverType);
    if (z.empty() || x.empty()) return false;
    if (sameClassForAccess(this, z, x) || hasSameSimpleName(z, x)) return true;
    return superclassReaches(*this, z, x);
  }
  default:
    return true;
  }
}

bool Context::isAccessibleFrom(const std::string &owner, std::int32_t visibility) const {
  return isAccessible(owner, visibility, std::string(), true);
}

bool Context::isMemberAccessible(const std::string &owner, const FieldInfo &member) const {
  return isAccessibleFrom(owner, member.visibility);
}

bool Context::isMemberAccessibleWithReceiver(const std::string &owner, const FieldInfo &member,
                                             const std::string &receiverType) const {
  return isAccessible(owner, member.visibility, receiverType, member.flag(FieldInfo::Static));
}

} // namespace zolv::compiler
