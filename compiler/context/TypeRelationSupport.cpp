#include "compiler/context/TypeRelationSupport.h"

#include "compiler/context/ClassLoaderCalls.h"
#include "compiler/context/Context.h"
#include "compiler/context/ClassLoaderFacade.h"

#include <array>
#include <new>

namespace zolv::compiler::typerelations {

namespace {

constexpr std::array<std::string_view, 17> LoadingExemptNames = {
    "Void", "Boolean", "Byte", "SByte", "Short", "UShort", "Int", "UInt", "Long",
    "ULong", "Float", "Double", "CodeUnit", "Char", "String", "Object", "Type"};

bool isLoadingExempt(std::string_view simpleName) {
  for (std::string_view name : LoadingExemptNames)
    if (name == simpleName) return true;
  return false;
}

} // namespace

bool loadClassQuietly(const Context &context, const std::string &typeName) {
  std::string name(trimSpacesAndTabs(typeName));
  name = stripGenericArguments(name);
  name = trimSpacesAndTabs(name);
  stripArraySuffixes(name);
  if (name.empty() || context.isGenericTypeParameter(name) || isLoadingExempt(simpleTypeNameView(name)))
    return false;
  try {
    return ClassLoader::ensureClassLoaded(name, aliasContextPtr(&context), nullptr);
  } catch (const std::bad_alloc &) {
    throw;
  } catch (...) {
    return false;
  }
}

bool loadRootObjectClass(const Context &context) {
  try {
    return ClassLoader::ensureClassLoaded("zolv.Object", aliasContextPtr(&context), nullptr);
  } catch (const std::bad_alloc &) {
    throw;
  } catch (...) {
    return false;
  }
}

bool hasOnlyKnownTypeArguments(const Context &context, const std::string &typeText) {
  std::string base;
  std::vector<std::string> arguments;
  if (!splitBaseAndGenericArguments(typeText, base, arguments) || arguments.empty()) return false;
  for (const std::string &argument : arguments) {
    std::string name(trimSpacesAndTabs(argument));
    name = stripGenericArguments(name);
    name = trimSpacesAndTabs(name);
    stripArraySuffixes(name);
    // Object stands for an element type that typing could not tell.
    if (name.empty() || context.isGenericTypeParameter(name) || simpleTypeNameView(name) == "Object") return false;
    if (!context.isKnownType(name)) {
      const std::string qualified = context.qualifyTypeName(name);
      if (qualified.empty() || !context.isKnownType(qualified)) return false;
    }
  }
  return true;
}

std::string_view instanceBase(std::string_view text) {
  text = text.substr(0, text.find('<'));
  return text.substr(0, text.find("__T_"));
}

bool sameClassName(const Context &context, std::string_view a, std::string_view b) {
  const std::string_view baseA = instanceBase(withoutArraySuffixes(a));
  const std::string_view baseB = instanceBase(withoutArraySuffixes(b));
  if (baseA == baseB) return true;
  const bool dottedA = baseA.find('.') != std::string_view::npos;
  const bool dottedB = baseB.find('.') != std::string_view::npos;
  if (dottedA == dottedB) return false;
  const std::string_view unqualified = dottedA ? baseB : baseA;
  const std::string_view qualified = dottedA ? baseA : baseB;
  if (simpleTypeNameView(qualified) != unqualified) return false;
  const std::string resolved = context.qualifyTypeName(unqualified);
  if (resolved.find('.') != std::string::npos) return instanceBase(resolved) == qualified;
  // Unknown under its own spelling: the same class only inside the same package.
  std::string package = context.packageOfType(unqualified);
  if (package.empty()) package = context.packageName();
  return package == packageOfQualifiedName(qualified);
}

bool genericSignature(const Context &context, const std::string &typeText, std::vector<std::string> &parameters,
                      std::vector<std::string> &arguments) {
  parameters.clear();
  arguments.clear();
  const std::string text = trimSpacesAndTabs(typeText);
  if (text.empty()) return false;
  std::string base;
  if (!splitBaseAndGenericArguments(text, base, arguments)) {
    std::string registered;
    if (classloadercalls::instanceBaseName(text, registered) && !registered.empty()) {
      base = registered;
      classloadercalls::instanceArguments(text, arguments);
    } else {
      base = text;
    }
  }
  if (const StringList *declared = context.genericParametersOfClass(base)) parameters = *declared;
  return !parameters.empty() || !arguments.empty();
}

std::string processTypeKey(const Context &context, std::string_view type) {
  return Context::resolvedTypeKey(&context, type);
}

std::uint64_t &assignabilityCycleCuts() {
  thread_local std::uint64_t cuts = 0;
  return cuts;
}

} // namespace zolv::compiler::typerelations
