#include "compiler/semantic/typing/CommonSupertypes.h"

#include "compiler/context/Context.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/semantic/typing/ContextualTyping.h"
#include "compiler/sources/ClassLoader.h"

#include <algorithm>
#include <deque>
#include <unordered_set>

namespace zolv::compiler {

namespace common_supertype_detail {

bool isObjectName(std::string_view type) { return type == "Object" || type == "zolv.Object"; }

// A type that names one class or interface, loaded: not a value type, an
// array, a function type, a generic instance, a generic parameter or null.
bool isPlainReferenceType(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &type) {
  if (type.empty() || type == "null" || isValueTypeName(type) || isFunctionTypeName(type)) return false;
  if (context->isGenericTypeParameter(type)) return false;
  if (type.find('<') != std::string::npos || type.find("__T_") != std::string::npos ||
      type.find('[') != std::string::npos || type.find('(') != std::string::npos)
    return false;
  if (context->isKnownType(type)) return true;
  return ClassLoader::ensureClassLoaded(type, context, token) && context->isKnownType(type);
}

// The type and its superclasses, nearest first, up to (not including)
// Object; empty for an interface.
std::vector<std::string> superclassChain(const Context &context, const std::string &type) {
  std::vector<std::string> chain;
  if (context.isInterface(type)) return chain;
  std::unordered_set<std::string> visited;
  std::string current = type;
  while (!current.empty() && !isObjectName(current) && visited.insert(current).second) {
    chain.push_back(current);
    const std::string superclass = context.superClassOf(current);
    if (superclass.empty()) break;
    // The superclass as written is qualified through its subclass (a class of
    // a script is known under its file's key).
    current = Context::qualifySupertypeReference(&context, Context::qualifiedBaseTypeName(&context, current),
                                                 superclass);
  }
  return chain;
}

// Every interface the type implements, directly or through its superclasses
// and the interfaces they extend; an interface type is one of its own.
std::vector<std::string> interfaceClosure(const Context &context, const std::string &type) {
  std::vector<std::string> interfaces;
  std::unordered_set<std::string> visited;
  std::deque<std::string> pending = {type};
  while (!pending.empty()) {
    const std::string current = pending.front();
    pending.pop_front();
    if (current.empty() || isObjectName(current) || !visited.insert(current).second) continue;
    if (context.isInterface(current)) interfaces.push_back(current);
    const std::string owner = Context::qualifiedBaseTypeName(&context, current);
    for (const std::string &supertype : context.directSupertypes(current))
      pending.push_back(Context::qualifySupertypeReference(&context, owner, supertype));
  }
  return interfaces;
}

bool allAssignableTo(const Context &context, const std::string &target, const std::vector<std::string> &types) {
  return std::all_of(types.begin(), types.end(),
                     [&](const std::string &type) { return context.isAssignable(target, type); });
}

}  // namespace common_supertype_detail

std::string nearestCommonSupertype(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                   const std::vector<std::string> &types) {
  namespace detail = common_supertype_detail;
  if (!context || types.empty()) return {};
  for (const std::string &type : types)
    if (!detail::isPlainReferenceType(context, token, type)) return {};
  // The nearest class that every type is or extends.
  for (const std::string &candidate : detail::superclassChain(*context, types.front())) {
    const bool shared = std::all_of(types.begin(), types.end(), [&](const std::string &type) {
      return context->isSameOrSubclassOf(type, candidate);
    });
    if (shared) return candidate;
  }
  // The interfaces every type implements, less those another of them
  // extends: exactly one must be left.
  std::vector<std::string> shared;
  for (const std::string &candidate : detail::interfaceClosure(*context, types.front()))
    if (detail::allAssignableTo(*context, candidate, types)) shared.push_back(candidate);
  std::vector<std::string> nearest;
  for (const std::string &candidate : shared) {
    const bool extended = std::any_of(shared.begin(), shared.end(), [&](const std::string &other) {
      return other != candidate && context->isAssignable(candidate, other) && !context->isAssignable(other, candidate);
    });
    if (!extended) nearest.push_back(candidate);
  }
  return nearest.size() == 1 ? nearest.front() : std::string();
}

void refineObjectElementType(std::string &accumulated, const std::vector<std::string> &elementTypes,
                             const std::shared_ptr<Context> &context, const TokenPtr &token) {
  if (accumulated != "Object") return;
  std::vector<std::string> known;
  for (const std::string &type : elementTypes)
    if (!type.empty()) known.push_back(type);
  const std::string common = nearestCommonSupertype(context, token, known);
  if (!common.empty()) accumulated = common;
}

}  // namespace zolv::compiler
