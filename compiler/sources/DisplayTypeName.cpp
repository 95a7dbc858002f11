// ClassLoader::displayTypeName: a type as a programmer writes it in messages
// and reflection data. Reads the Context and the thread's generic-instance
// registry; changes nothing.
#include "compiler/sources/ClassLoader.h"
#include "compiler/sources/SourceClassLoader.h"

#include "compiler/context/CollectionClasses.h"
#include "compiler/context/Context.h"
#include "compiler/context/KnownTypes.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/sources/LookupTypeNames.h"
#include "compiler/sources/SourceLineClassifiers.h"
#include "compiler/sources/TypeNameParts.h"

namespace zolv::compiler {

namespace display_type_detail {

// The qualified display form of one name without arguments or suffixes.
std::string baseDisplay(const Context *context, std::string_view name) {
  // Trimmed; every spelling of the boolean type.
  name = trimScanWhitespace(name);
  if (name.empty()) return {};
  if (name == "Boolean" || name == "Bool" || name == "zolv.Boolean" || name == "zolv.Bool") return "zolv.Bool";
  // Qualified names stay.
  if (name.starts_with("zolv.") || name.find('.') != std::string_view::npos) return std::string(name);
  // Built-in and collection names take their package.
  if (builtinTypeNames().contains(name) || isAbstractNumberTypeName(name)) return "zolv." + std::string(name);
  if (const BuiltinCollectionClass *row = findBuiltinCollectionClass(name); row != nullptr) {
    return std::string(row->qualifiedName);
  }
  // Other names take the package the context knows.
  const std::string simple(name);
  if (context == nullptr) return simple;
  std::string qualified = context->qualifyTypeName(simple);
  if (qualified.empty()) qualified = simple;
  const std::string package = context->packageOfType(qualified);
  return package.empty() ? simple : package + "." + simple;
}

std::string display(const Context *context, std::string_view typeName) {
  // Trimmed.
  std::string text(trimScanWhitespace(typeName));
  if (text.empty()) return text;
  // Function types, part by part.
  FunctionTypeParts function;
  if (parseFunctionType(text, function)) {
    for (std::string &parameter : function.parameterTypes) parameter = display(context, parameter);
    function.returnType = display(context, function.returnType);
    return formatFunctionType(function);
  }
  // Instance names and the IR names of the basic types.
  text = normalizeGenericInstanceName(std::move(text));
  if (text == "i64") text = "Int";
  else if (text == "double") text = "Double";
  else if (text == "i1") text = "Boolean";
  else if (text == "i8*") text = "String";
  // Suffixes aside.
  const int suffixes = stripArraySuffixes(text);
  std::string shown;
  // Registered generic instances.
  std::string base;
  std::vector<std::string> arguments;
  if (ClassLoader::genericInstanceBaseName(text, base) && ClassLoader::genericInstanceArguments(text, arguments) &&
      !arguments.empty()) {
    if (base == "zolv.collections.Array" && arguments.size() == 1) {
      shown = display(context, arguments.front()) + "[]";
    } else {
      shown = baseDisplay(context, base) + "<";
      for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i != 0) shown += ", ";
        shown += display(context, arguments[i]);
      }
      shown += ">";
    }
  } else {
    // Any other text, with its written arguments.
    const TypeNameParts parts = splitArraySuffixes(text);
    if (parts.arguments.empty()) {
      shown = baseDisplay(context, text);
    } else {
      shown = baseDisplay(context, parts.base) + "<";
      for (std::size_t i = 0; i < parts.arguments.size(); ++i) {
        if (i != 0) shown += ", ";
        shown += display(context, parts.arguments[i]);
      }
      shown += ">";
    }
  }
  // The suffixes back.
  for (int i = 0; i < suffixes; ++i) shown += "[]";
  return shown;
}

} // namespace display_type_detail

std::string displayTypeNameOf(const std::string &typeName, const std::shared_ptr<Context> &context) {
  return display_type_detail::display(context.get(), typeName);
}

std::string SourceClassLoader::displayTypeName(const std::string &typeName, const std::shared_ptr<Context> &context,
                                               const std::shared_ptr<Token> &) {
  return displayTypeNameOf(typeName, context);
}

} // namespace zolv::compiler
