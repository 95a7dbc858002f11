#include "compiler/codegen/expressions/TypeNamePredicates.h"

#include "compiler/codegen/expressions/NumericTypeNames.h"
#include "compiler/codegen/expressions/TypeNameQualification.h"
#include "compiler/context/CollectionClasses.h"
#include "compiler/context/Context.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/sources/ClassLoader.h"

namespace zolv::compiler {

namespace type_name_predicates_detail {

bool isOneOf(std::string_view text, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    if (text == name) return true;
  }
  return false;
}

// The name a collection test looks up: an instance's display name, else the
// name cut at its first '<'.
std::string lookupName(const std::string &typeName) {
  std::string display;
  if (ClassLoader::genericInstanceDisplayName(typeName, display) && !display.empty()) {
    return display.substr(0, display.find('<'));
  }
  return typeName.substr(0, typeName.find('<'));
}

} // namespace type_name_predicates_detail

namespace tnp = type_name_predicates_detail;

bool isApplicationClassName(std::string_view typeName) {
  return typeName == "Application" || typeName == "zolv.Application";
}

bool isStringTransformMethodName(std::string_view methodName) {
  return tnp::isOneOf(methodName, {"lower", "upper", "capitalize", "title", "trim", "ltrim", "rtrim", "removeAccents"});
}

bool isComprehensionMarkerName(std::string_view calleeName) {
  return tnp::isOneOf(calleeName, {"__zolv_map_comprehension__", "__zolv_sync_map_comprehension__",
                                   "__zolv_sorted_map_comprehension__", "__zolv_sync_sorted_map_comprehension__"});
}

bool isLiteralMarkerName(std::string_view calleeName) {
  return tnp::isOneOf(calleeName, {"__zolv_map_literal__", "__zolv_sync_map_literal__", "__zolv_sorted_map_literal__",
                                   "__zolv_sync_sorted_map_literal__"});
}

std::string passingModeWord(std::int32_t passingMode) { return passingMode == 1 ? "out" : "value"; }

std::string stripToSimpleTypeName(std::string typeName) {
  typeName.resize(std::min(typeName.size(), typeName.find('<')));
  const std::size_t dot = typeName.rfind('.');
  return dot == std::string::npos ? typeName : typeName.substr(dot + 1);
}

bool isBuiltinOrFunctionTypeName(std::string_view typeName) {
  FunctionTypeParts parts;
  if (parseFunctionType(typeName, parts)) return true;
  return tnp::isOneOf(stripToSimpleTypeName(std::string(typeName)),
                      {"Void", "Boolean", "Byte", "SByte", "Short", "UShort", "Int", "UInt", "Long", "ULong", "Float",
                       "Double", "CodeUnit", "Char", "String", "Type"});
}

bool isInvocableType(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                     const std::string &typeName) {
  if (!context || typeName.empty()) return false;
  FunctionTypeParts parts;
  if (parseFunctionType(typeName, parts)) return true;
  const std::string resolved = ClassLoader::resolveTypeName(typeName, context, token);
  return resolved == "zolv.reflection.Invocable" || resolved == "zolv.reflection.EvalFunctionWrapper";
}

bool isArrayTypeName(const std::string &typeName, const std::shared_ptr<Context> &context,
                     const std::shared_ptr<Token> &token) {
  if (!context || typeName.empty()) return false;
  if (typeName.size() >= 3 && typeName.ends_with("[]")) return true;
  return ClassLoader::resolveTypeName(tnp::lookupName(typeName), context, token) == "zolv.collections.Array";
}

bool isArrayListTypeName(const std::string &typeName, const std::shared_ptr<Context> &context,
                         const std::shared_ptr<Token> &token) {
  if (!context || typeName.empty()) return false;
  return ClassLoader::resolveTypeName(tnp::lookupName(typeName), context, token) == "zolv.collections.ArrayList";
}

bool isNDArrayOfDoubleTypeName(const std::string &typeName, const std::shared_ptr<Context> &context,
                               const std::shared_ptr<Token> &token) {
  if (!context || typeName.empty()) return false;
  if (ClassLoader::resolveTypeName(typeName, context, token) != "zolv.math.NDArray") return false;
  std::string argument = firstGenericArgumentText(typeName);
  if (argument.empty()) argument = "Object";
  return simpleTypeName(argument) == "Double";
}

bool isHashSetTypeName(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                       const std::string &typeName) {
  if (!context) return false;
  return ClassLoader::resolveTypeName(typeName, context, token) == "zolv.collections.HashSet";
}

bool isMapFamilyTypeName(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                         const std::string &typeName) {
  if (!context || typeName.empty()) return false;
  const BuiltinCollectionClass *row =
      findBuiltinCollectionClass(ClassLoader::resolveTypeName(typeName, context, token));
  return row != nullptr && row->kind == CollectionKind::Map;
}

bool isListLikeTypeName(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                        const std::string &typeName) {
  if (typeNamesMatch(context, token, typeName, "ArrayList")) return true;
  if (context && ClassLoader::resolveTypeName(typeName, context, token) == "zolv.collections.List") return true;
  return simpleTypeName(typeName) == "List";
}

} // namespace zolv::compiler
