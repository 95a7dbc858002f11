/*
 * Qualifies type texts from two kinds of knowledge: what one source unit declares, packages and
 * imports, and the class names recorded in the class loader state for used sources. Each function
 * first normalizes the text and sets the "[]" suffix aside, works on the element, and puts the
 * suffix back where it returns a type text. The two unit functions take generic texts apart and
 * call themselves for the base and each argument, and the import variant asks the declarations
 * first. The used-source functions leave generic texts unqualified.
 */
#include "compiler/sources/UnitQualification.h"

#include "compiler/context/KnownTypes.h"
#include "compiler/sources/ClassLoaderState.h"
#include "compiler/sources/ClassSourceLookup.h"
#include "compiler/sources/GenericInstanceRegistry.h"
#include "compiler/sources/LookupRoots.h"
#include "compiler/sources/LookupTypeNames.h"
#include "compiler/sources/TypeNameParts.h"

#include <functional>

namespace zolv::compiler {

namespace unit_qualification_detail {

// A type text split into its element and its trailing "[]" suffix.
struct SuffixedText {
  // The normalized text without its trailing pairs; it may still hold generic arguments.
  std::string element;
  std::string suffix;
};

// "Foo[][]" gives element "Foo" and suffix "[][]". Pairs inside an argument list, as in
// "List<Foo[]>", stay in the element.
SuffixedText splitSuffix(const std::string &text) {
  SuffixedText parts{normalizeGenericInstanceName(text), {}};
  while (parts.element.size() >= 2 && parts.element.ends_with("[]")) {
    parts.element.resize(parts.element.size() - 2);
    parts.suffix += "[]";
  }
  return parts;
}

// base<arguments> with each part rewritten, joined by ", ".
std::string rewriteGeneric(const std::string &element, const std::string &suffix,
                           const std::function<std::string(const std::string &)> &rewrite) {
  // The caller has already removed the outer suffix, so it comes in separately and is appended at
  // the end. The list is rebuilt, so "Map<A,B>" comes back as "Map<A, B>" even when no part
  // changes.
  const TypeNameParts parts = splitArraySuffixes(element);
  std::string text = rewrite(parts.base);
  text += "<";
  for (std::size_t i = 0; i < parts.arguments.size(); ++i) {
    if (i != 0) text += ", ";
    text += rewrite(parts.arguments[i]);
  }
  return text + ">" + suffix;
}

} // namespace unit_qualification_detail

namespace uqd = unit_qualification_detail;

std::string qualifyThroughUnitDeclarations(const std::string &typeText, const std::string &unit) {
  // Only types the unit declares.
  if (!sourceDeclaresType(typeText, unit)) return {};
  // Generic texts part by part (a part the unit does not declare stays as written).
  const uqd::SuffixedText parts = uqd::splitSuffix(typeText);
  if (parts.element.find('<') != std::string::npos) {
    return uqd::rewriteGeneric(parts.element, parts.suffix, [&unit](const std::string &part) {
      // An empty result means "not declared here"; the part is then kept, so one foreign argument
      // does not undo the qualification of the others.
      std::string qualified = qualifyThroughUnitDeclarations(part, unit);
      return qualified.empty() ? part : qualified;
    });
  }
  // The first record of that name.
  const std::size_t dot = parts.element.rfind('.');
  // Only the last segment is compared with the unit's records. The qualifier of the result comes
  // from the unit's own package, not from the text passed in.
  const std::string simple = dot == std::string::npos ? parts.element : parts.element.substr(dot + 1);
  const auto metadata = sourceMetadataFor(unit);
  const DeclaredTypeEntry *entry = firstTopLevelTypeNamed(*metadata, simple);
  if (entry == nullptr) return {};
  // In a unit of package "app", "Foo[]" becomes "app.Foo[]"; without a package the recorded name
  // stands alone.
  const std::string name = metadata->packageName.empty() ? entry->typeName : metadata->packageName + "." + entry->typeName;
  return name + parts.suffix;
}

std::string qualifyThroughUnitImports(const std::string &typeText, const std::string &unit) {
  // Without a unit, the text as it came.
  if (unit.empty()) return typeText;
  const uqd::SuffixedText parts = uqd::splitSuffix(typeText);
  // Generic texts part by part.
  if (parts.element.find('<') != std::string::npos) {
    return uqd::rewriteGeneric(parts.element, parts.suffix,
                               [&unit](const std::string &part) { return qualifyThroughUnitImports(part, unit); });
  }
  // Qualified, built-in and parameter-like names stay.
  if (parts.element.find('.') != std::string::npos || builtinTypeNames().contains(parts.element) ||
      isParameterLikeName(parts.element)) {
    // The normalized element is returned, which can differ from the spelling passed in.
    return parts.element + parts.suffix;
  }
  // Declared in the unit.
  if (std::string declared = qualifyThroughUnitDeclarations(parts.element, unit); !declared.empty()) {
    // The element was passed without its suffix, so adding the suffix here does not double it.
    return declared + parts.suffix;
  }
  // The unit's package, then its imports in order.
  const auto metadata = sourceMetadataFor(unit);
  // The unit's own package is asked before the imports and therefore wins over an import that
  // declares the same name.
  if (isTypeDeclaredInPackage(parts.element, unit, metadata->packageName)) {
    return metadata->packageName + "." + parts.element + parts.suffix;
  }
  for (const std::string &imported : metadata->imports) {
    // The first import that declares the type decides. Later ones are not looked at and no
    // ambiguity is reported, unlike in resolveShortClassName, so the order of the imports matters.
    if (isTypeDeclaredInPackage(parts.element, unit, imported)) return imported + "." + parts.element + parts.suffix;
  }
  // As written.
  return parts.element + parts.suffix;
}

std::string qualifyThroughUsedSources(const std::string &typeText) {
  if (typeText.empty()) return typeText;
  const uqd::SuffixedText parts = uqd::splitSuffix(typeText);
  if (parts.element.empty()) return typeText;
  if (parts.element.find('.') != std::string::npos || parts.element.find('<') != std::string::npos) {
    return parts.element + parts.suffix;
  }
  // The lookup filters out built-in and parameter-like names itself and answers with an empty
  // string, which keeps the element as written.
  const std::string used = usedSourceQualifiedName(parts.element);
  return (used.empty() ? parts.element : used) + parts.suffix;
}

std::string usedSourceQualifiedName(const std::string &simpleName) {
  if (simpleName.empty()) return {};
  // The suffix is dropped here: "Foo[]" is looked up as "Foo" and the answer carries no "[]". A
  // caller that needs the suffix adds it again.
  const std::string name = uqd::splitSuffix(simpleName).element;
  // These names are refused before the lookup, so a used class that shares a built-in or
  // parameter-like name does not take it over.
  if (name.empty() || name.find('.') != std::string::npos || name.find('<') != std::string::npos ||
      builtinTypeNames().contains(name) || isParameterLikeName(name)) {
    return {};
  }
  const LoaderMap<std::string> &used = classLoaderState().usedSourceClassNames;
  const auto found = used.find(name);
  return found == used.end() ? std::string() : found->second;
}

} // namespace zolv::compiler
