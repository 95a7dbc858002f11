// Supertype references and resolved type keys: the name operations of the
// type context that consult the class loader and so see classes not yet
// declared in the context. Class-loader failures become the stated fallbacks.
#include "compiler/context/Context.h"

#include "compiler/context/ClassLoaderCalls.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/context/ClassLoaderFacade.h"

#include <new>

namespace zolv::compiler {

namespace {

std::string joinedKeys(const Context *context, const std::vector<std::string> &arguments) {
  std::string joined;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i != 0) joined += ", ";
    joined += Context::resolvedTypeKey(context, arguments[i]);
  }
  return joined;
}

} // namespace

namespace supertype_reference_detail {

// The key of a supertype written inside a file whose types are keyed
// "stem$Name" (the subclass's key, or its outermost type's, carries the
// stem): a type of that file named as written, looked up from the subclass's
// enclosing types outwards, then at the file's top level ("Part" written in
// "stem$Outer.Wheel" is "stem$Outer.Part", "A" is "stem$A", "Outer.Part" is
// "stem$Outer.Part"). Empty when the subclass is no such type or the file
// has no such type.
// Known types are asked under their exact keys only (a suffix match would
// take "stem$Object" for Object).
template <class ExactlyKnown>
std::string sameFileTypeKey(const Context &context, const std::string &className, const std::string &head,
                            const ExactlyKnown &isExactlyKnown) {
  if (head.empty() || head.find('$') != std::string::npos || isCoreTypeName(head)) return {};
  const std::size_t dollar = className.find('$');
  if (dollar == std::string::npos) return {};
  const std::size_t dot = className.rfind('.', dollar);
  const std::size_t stemStart = dot == std::string::npos ? 0 : dot + 1;
  std::string package = className.substr(0, stemStart);  // with its '.'
  if (package.empty()) {
    // A nested class's key may carry no package: the package registered for
    // it, unless that is only its own qualifier (the enclosing type).
    package = context.packageOfType(className);
    if (!package.empty()) package += '.';
    if (className.starts_with(package)) package.clear();
  }
  const auto known = [&](const std::string &candidate) {
    if (!package.empty() && isExactlyKnown(package + candidate)) return package + candidate;
    return isExactlyKnown(candidate) ? candidate : std::string();
  };
  // A reference already qualified with the file's package names the same
  // file's type, unless a type of that spelling exists.
  std::string written = head;
  if (!package.empty() && written.starts_with(package) && !isExactlyKnown(written))
    written.erase(0, package.size());
  std::string scope = className.substr(stemStart);
  for (std::size_t cut = scope.rfind('.'); cut != std::string::npos; cut = scope.rfind('.')) {
    scope.resize(cut);
    if (std::string found = known(scope + "." + written); !found.empty()) return found;
  }
  return known(className.substr(stemStart, dollar + 1 - stemStart) + written);
}

} // namespace supertype_reference_detail

std::string Context::qualifySupertypeReference(const Context *context, const std::string &className,
                                               const std::string &reference) {
  // Nothing to qualify against.
  if (context == nullptr || reference.empty()) return reference;

  // Split off the array suffix and the generic argument text.
  const std::string_view withoutSuffix = withoutArraySuffixes(reference);
  const std::string suffix = reference.substr(withoutSuffix.size());
  std::string head(withoutSuffix);
  std::string arguments;
  bool hasArguments = false;
  const std::size_t open = head.find('<');
  const std::size_t close = head.rfind('>');
  if (open != std::string::npos && close != std::string::npos && open < close) {
    arguments = head.substr(open + 1, close - open - 1);
    head.resize(open);
    hasArguments = true;
  }
  // A type of the subclass's own file is known under the file's key ("stem$A"
  // for "A"), which is the whole answer.
  const Context &root = context->root();
  const auto isExactlyKnown = [&](const std::string &name) {
    return root.knownTypeNameSet_.find(name) != root.knownTypeNameSet_.end() ||
           context->knownTypeNameSet_.find(name) != context->knownTypeNameSet_.end();
  };
  if (const std::string key = supertype_reference_detail::sameFileTypeKey(*context, className, head, isExactlyKnown);
      !key.empty())
    return key + (hasArguments ? "<" + arguments + ">" : "") + suffix;

  // A class without a package keeps the reference as written.
  const std::string declaringPackage = context->packageOfType(className);
  if (declaringPackage.empty()) return reference;

  // Qualified or core names stay as written.
  if (hasDot(head) || isCoreTypeName(head)) return reference;

  // 5-7. The head's package: registered, through instantiation, or from its source.
  std::string qualified;
  if (const std::string package = context->packageOfType(head); !package.empty()) {
    qualified = package + "." + head;
  } else if (const std::string instance = classloadercalls::instantiate(context, head);
             !instance.empty() && instance != head && hasDot(instance)) {
    qualified = instance;
  } else if (const std::string source = classloadercalls::sourceFile(context, head); !source.empty()) {
    const std::string package = classloadercalls::packageOfSource(source);
    qualified = package.empty() ? head : package + "." + head;
  } else {
    qualified = declaringPackage + "." + head;
  }

  // Reassemble.
  if (hasArguments) qualified += "<" + arguments + ">";
  return qualified + suffix;
}

std::string Context::resolvedTypeKey(const Context *context, std::string_view typeName) {
  // Trim blanks and tabs.
  const std::string text = trimSpacesAndTabs(typeName);
  if (text.empty()) return text;

  // Arrays by element.
  if (endsWithArraySuffix(text)) return resolvedTypeKey(context, std::string_view(text).substr(0, text.size() - 2)) + "[]";

  // Generic applications.
  std::string base;
  std::vector<std::string> arguments;
  if (splitBaseAndGenericArguments(text, base, arguments)) {
    const std::string resolvedBase = classloadercalls::resolve(context, base);
    if (!resolvedBase.empty() && simpleTypeNameView(resolvedBase) == "Array" && arguments.size() == 1)
      return resolvedTypeKey(context, arguments.front()) + "[]";
    if (simpleTypeNameView(base) == "Array" && arguments.size() == 1)
      return resolvedTypeKey(context, arguments.front()) + "[]";
    return resolvedTypeKey(context, base) + "<" + joinedKeys(context, arguments) + ">";
  }

  // Generated instances through their source-level name.
  std::string sourceLevel;
  if (classloadercalls::instanceBaseName(text, sourceLevel) && !sourceLevel.empty() && sourceLevel != text) {
    std::vector<std::string> instanceArguments;
    classloadercalls::instanceArguments(text, instanceArguments);
    if (instanceArguments.empty()) return resolvedTypeKey(context, sourceLevel);
    if (simpleTypeNameView(sourceLevel) == "Array" && instanceArguments.size() == 1)
      return resolvedTypeKey(context, instanceArguments.front()) + "[]";
    return resolvedTypeKey(context, sourceLevel) + "<" + joinedKeys(context, instanceArguments) + ">";
  }

  // The class loader's instance of the text.
  const std::string instance = classloadercalls::instantiate(context, text);
  if (instance == text) return text;
  if (!instance.empty()) return resolvedTypeKey(context, instance);

  // An unqualified name with a known package.
  if (context != nullptr && !hasDot(text)) {
    const std::string package = context->packageOfType(text);
    if (!package.empty()) return package + "." + text;
  }
  return text;
}

std::string Context::normalizedClassName(const Context *context, std::string_view typeName) {
  // Trimmed, without array suffixes.
  std::string name(withoutArraySuffixes(trimSpacesAndTabs(typeName)));
  // A generated instance's registered base, else the text before '<'.
  std::string base;
  if (classloadercalls::instanceBaseName(name, base) && !base.empty()) {
    name = base;
  } else if (std::size_t open = name.find('<'); open != std::string::npos) {
    name.resize(open);
  }
  // Unqualified names take their package.
  if (context == nullptr || name.empty() || hasDot(name)) return name;
  const std::string package = context->packageOfType(name);
  return package.empty() ? name : package + "." + name;
}

std::string instantiateTypeNameOrSelf(const Context *context, const std::string &typeName) {
  if (context == nullptr || typeName.empty()) return typeName;
  try {
    std::string instance = ClassLoader::instantiateTypeName(typeName, aliasContextPtr(context), nullptr);
    // An empty answer would lose the name; keep it.
    return instance.empty() ? typeName : instance;
  } catch (const std::bad_alloc &) {
    throw;
  } catch (...) {
    return typeName;
  }
}

std::string genericArgumentOrObject(std::string_view typeText, std::size_t index) {
  std::string base;
  std::vector<std::string> arguments;
  if (splitBaseAndGenericArguments(typeText, base, arguments) && index < arguments.size()) return arguments[index];
  return "Object";
}

void substituteThisReturnType(const std::string &receiverType, MethodOverload &overload) {
  if (overload.returnType != "this") return;
  overload.returnType = receiverType.empty() ? "Object" : receiverType;
}

} // namespace zolv::compiler
