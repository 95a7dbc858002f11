#include "compiler/semantic/generics/SpecializationKeys.h"

#include "compiler/context/CollectionClasses.h"
#include "compiler/context/Context.h"
#include "compiler/sources/ClassLoader.h"

namespace zolv::compiler {

namespace specialization_keys_detail {

bool containsInstanceMarker(const std::string &text) { return text.find("__T_") != std::string::npos; }

// A name without any '.' is prefixed with its package when the Context knows one.
std::string qualifyBareTypeName(const std::shared_ptr<Context> &context, const std::string &name) {
  if (name.empty() || name.find('.') != std::string::npos) return name;
  const std::string package = context->packageOfType(name);
  return package.empty() ? name : package + "." + name;
}

bool sameTexts(const std::vector<std::string> &a, const std::vector<std::string> &b) { return a == b; }

}  // namespace specialization_keys_detail

std::string joinTypeList(const std::vector<std::string> &texts) {
  std::string joined;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i != 0) joined += ',';
    joined += texts[i];
  }
  return joined;
}

std::string simpleNameAfterLastDot(std::string_view text) {
  const std::size_t dot = text.rfind('.');
  return std::string(dot == std::string_view::npos ? text : text.substr(dot + 1));
}

std::string genericMethodOwnerKey(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                  const std::string &typeText) {
  using namespace specialization_keys_detail;
  // Without a Context the text is the key.
  if (!context) return typeText;
  // A generated instance name, when the text instantiates to one.
  try {
    std::string instance = ClassLoader::instantiateTypeName(typeText, context, token);
    if (containsInstanceMarker(instance)) return qualifyBareTypeName(context, instance);
  } catch (...) {
  }
  // The text already is one.
  if (containsInstanceMarker(typeText)) return qualifyBareTypeName(context, typeText);
  // The resolved class name, else the instance, else the text.
  std::string name = ClassLoader::resolveTypeName(typeText, context, token);
  if (name.empty()) name = ClassLoader::instantiateTypeName(typeText, context, token);
  if (name.empty()) name = typeText;
  return qualifyBareTypeName(context, name);
}

std::string genericMethodSpecializationKey(const std::string &owner, const std::string &methodName, bool isStatic,
                                           const std::vector<std::string> &pieces,
                                           const std::vector<std::string> &typeArguments,
                                           const std::string &callerSourceUnit) {
  std::string key = owner + "|" + methodName + "|" + (isStatic ? "1" : "0") + "|" + joinTypeList(pieces);
  if (!typeArguments.empty()) key += "|<" + joinTypeList(typeArguments) + ">";
  if (!callerSourceUnit.empty()) key += "|caller:" + callerSourceUnit;
  return key;
}

std::string genericMethodIndexKey(const std::string &owner, const std::string &methodName, bool isStatic,
                                  const std::string &callerSourceUnit) {
  std::string key = owner + "|" + methodName + "|" + (isStatic ? "1" : "0");
  if (!callerSourceUnit.empty()) key += "|caller:" + callerSourceUnit;
  return key;
}

bool argumentTypesFit(const std::vector<std::string> &parameterTypes, const std::vector<std::string> &argumentTypes,
                      const std::shared_ptr<Context> &context) {
  if (parameterTypes.size() < argumentTypes.size()) return false;
  for (std::size_t i = 0; i < argumentTypes.size(); ++i) {
    const std::string &argument = argumentTypes[i];
    if (argument.empty()) continue;
    if (!context) {
      if (parameterTypes[i] != argument) return false;
      continue;
    }
    if (parameterTypes[i].empty() || !context->isAssignable(parameterTypes[i], argument)) return false;
  }
  return true;
}

void addGenericMethodIndexEntry(const std::string &owner, const std::string &methodName, bool isStatic,
                                const GenericMethodSpecializationEntry &entry) {
  using namespace specialization_keys_detail;
  const std::string key = genericMethodIndexKey(owner, methodName, isStatic, entry.callerSourceUnit);
  std::vector<GenericMethodSpecializationEntry> &list = genericThreadState().genericMethodBundleIndex[key];
  for (const GenericMethodSpecializationEntry &known : list) {
    if (known.spec.symbolName == entry.spec.symbolName && sameTexts(known.spec.parameterTypes, entry.spec.parameterTypes) &&
        sameTexts(known.typeArguments, entry.typeArguments)) {
      return;
    }
  }
  list.push_back(entry);
}

void registerCollectionSiblingKeys(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                   const std::string &owner, const std::string &methodName, bool isStatic,
                                   const GenericMethodSpecializationEntry &entry) {
  // One parameter only.
  if (!context || entry.spec.parameterTypes.size() != 1) return;
  const std::string &parameter = entry.spec.parameterTypes.front();
  // Its generic arguments.
  std::vector<std::string> names;
  std::vector<std::string> arguments;
  if (!ClassLoader::genericSignatureOf(parameter, context, token, names, arguments) || arguments.empty()) return;
  // Its collection kind.
  const std::string resolved = ClassLoader::resolveTypeName(parameter, context, token);
  if (resolved.empty()) return;
  const BuiltinCollectionClass *row = findBuiltinCollectionClass(resolved);
  if (!row || row->kind == CollectionKind::None) return;
  // Every concrete collection class of that kind.
  const std::string joined = joinTypeList(arguments);
  auto &resolvedTable = genericThreadState().resolvedGenericMethodSpecializations;
  for (const BuiltinCollectionClass &sibling : builtinCollectionClasses()) {
    if (sibling.kind != row->kind || !sibling.concrete || !sibling.collectionsPackage) continue;
    std::string instance;
    try {
      instance =
          ClassLoader::instantiateTypeName(std::string(sibling.qualifiedName) + "<" + joined + ">", context, token);
    } catch (const std::exception &) {
      continue;  // a collection class that does not instantiate with these arguments
    }
    if (instance.empty()) continue;
    resolvedTable[genericMethodSpecializationKey(owner, methodName, isStatic, {instance}, {},
                                                 entry.callerSourceUnit)] = entry;
  }
}

}  // namespace zolv::compiler
