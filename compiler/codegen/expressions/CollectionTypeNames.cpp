#include "compiler/codegen/expressions/CollectionTypeNames.h"

#include "compiler/base/CompilerException.h"
#include "compiler/context/CollectionClasses.h"
#include "compiler/context/Context.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/sources/ClassLoader.h"

namespace zolv::compiler {

namespace collection_type_names_detail {

std::string resolvedOrSame(const std::string &name, const std::shared_ptr<Context> &context, const TokenPtr &token) {
  if (!context || name.empty()) return name;
  try {
    const std::string resolved = ClassLoader::resolveTypeName(name, context, token);
    return resolved.empty() ? name : resolved;
  } catch (const CompilerException &) {
    return name;
  }
}

} // namespace collection_type_names_detail

std::string defaultCollectionClassFor(const std::string &resolvedName) {
  const std::size_t dot = resolvedName.rfind('.');
  const std::string simple = dot == std::string::npos ? resolvedName : resolvedName.substr(dot + 1);
  const BuiltinCollectionClass *row = findBuiltinCollectionClass(simple);
  if (row == nullptr) return resolvedName;
  switch (row->kind) {
  case CollectionKind::Array: return "zolv.collections.Array";
  case CollectionKind::Map: return "zolv.collections.Map";
  case CollectionKind::Set: return simple == "Set" ? "zolv.collections.Set" : "zolv.collections.HashSet";
  case CollectionKind::List:
    if (simple == "IList") return "zolv.collections.IList";
    if (simple == "List") return "zolv.collections.List";
    if (simple == "Collection") return "zolv.collections.Collection";
    if (simple == "ImmutableList") return "zolv.collections.ImmutableList";
    return "zolv.collections.ArrayList";
  case CollectionKind::Tuple: return "zolv.collections.Tuple";
  default: return resolvedName;
  }
}

std::string resolveCollectionClassName(const std::string &typeName, const std::shared_ptr<Context> &context,
                                       const TokenPtr &token) {
  if (typeName.empty()) return {};
  std::string name = typeName;
  std::string display;
  if (name.find("__T_") != std::string::npos && ClassLoader::genericInstanceDisplayName(name, display) &&
      !display.empty()) {
    name = display;
  }
  std::string base;
  std::vector<std::string> arguments;
  if (splitBaseAndGenericArguments(name, base, arguments) && !base.empty()) name = base;
  if (name.size() > 2 && name.ends_with("[]")) return "zolv.collections.Array";
  return defaultCollectionClassFor(collection_type_names_detail::resolvedOrSame(name, context, token));
}

bool isSetTypeName(const std::string &typeName, const std::shared_ptr<Context> &context, const TokenPtr &token) {
  const std::string name = resolveCollectionClassName(typeName, context, token);
  return name == "zolv.collections.HashSet" || name == "zolv.collections.Set";
}

bool isMapTypeName(const std::string &typeName, const std::shared_ptr<Context> &context, const TokenPtr &token) {
  return resolveCollectionClassName(typeName, context, token) == "zolv.collections.Map";
}

bool isTupleClassName(const std::string &typeName, const std::shared_ptr<Context> &context, const TokenPtr &token) {
  return resolveCollectionClassName(typeName, context, token) == "zolv.collections.Tuple";
}

bool isArrayListCollectionName(const std::string &typeName, const std::shared_ptr<Context> &context,
                               const TokenPtr &token) {
  return resolveCollectionClassName(typeName, context, token) == "zolv.collections.ArrayList";
}

bool isImmutableListTypeName(const std::string &typeName, const std::shared_ptr<Context> &context,
                             const TokenPtr &token) {
  return resolveCollectionClassName(typeName, context, token) == "zolv.collections.ImmutableList";
}

bool isFixedArrayClassName(const std::string &typeName, const std::shared_ptr<Context> &context,
                           const TokenPtr &token) {
  return resolveCollectionClassName(typeName, context, token) == "zolv.collections.Array";
}

bool isIntegerLikeTypeName(std::string_view typeName) {
  for (std::string_view name : {"Byte", "SByte", "Short", "UShort", "Int", "UInt", "Long", "ULong", "CodeUnit", "Char"}) {
    if (typeName == name) return true;
  }
  return false;
}

bool isFlaggedBuiltinCollectionType(const std::string &typeName) {
  const BuiltinCollectionClass *row = findBuiltinCollectionClass(typeName);
  return row != nullptr && row->synchronized;
}

void completeTypeArguments(const std::string &typeName, std::vector<std::string> &arguments,
                           const std::shared_ptr<Context> &context, const TokenPtr &token) {
  if (!arguments.empty()) return;
  if (ClassLoader::genericInstanceArguments(typeName, arguments) && !arguments.empty()) return;
  arguments.clear();
  if (!context) return;
  std::vector<std::string> parameters;
  std::vector<std::string> bound;
  try {
    if (ClassLoader::genericSignatureOf(typeName, context, token, parameters, bound) && !bound.empty()) {
      arguments = bound;
    }
  } catch (const CompilerException &) {
  }
}

std::vector<std::string> elementTypeArgumentsOf(const std::string &typeName, const std::shared_ptr<Context> &context,
                                                const TokenPtr &token) {
  std::string base;
  std::vector<std::string> arguments;
  if (typeName.size() > 2 && typeName.ends_with("[]")) {
    arguments.push_back(typeName.substr(0, typeName.size() - 2));
    return arguments;
  }
  if (!splitBaseAndGenericArguments(typeName, base, arguments)) arguments.clear();
  completeTypeArguments(typeName, arguments, context, token);
  return arguments;
}

bool ndArrayElementTypeName(const std::string &typeName, const std::shared_ptr<Context> &context,
                            const TokenPtr &token) {
  if (typeName.empty() || !context) return false;
  std::string base;
  std::vector<std::string> arguments;
  std::string name = typeName;
  if (splitBaseAndGenericArguments(typeName, base, arguments) && !base.empty()) name = base;
  if (collection_type_names_detail::resolvedOrSame(name, context, token) != "zolv.math.NDArray") return false;
  completeTypeArguments(typeName, arguments, context, token);
  const std::string element = arguments.empty() || arguments.front().empty() ? "Object" : arguments.front();
  return simpleTypeName(element) == "Double";
}

} // namespace zolv::compiler
