/*
 * Classifies type, method and marker names for code generation, keeping no state between calls.
 * Scalar and marker tests compare text against fixed lists, while the collection tests resolve the
 * name and compare the result with a qualified class name or its row in the built-in collection
 * table. Without a context, the tests for Invocables, arrays, ArrayList, NDArray, HashSet and maps
 * answer false. The array and ArrayList tests share lookupName, which reduces an instance or a
 * written generic to its base before resolution.
 */
#include "compiler/codegen/expressions/TypeNamePredicates.h"

#include "compiler/base/PrimitiveTypeNames.h"
#include "compiler/codegen/expressions/CollectionFamilyTests.h"
#include "compiler/codegen/expressions/CollectionTypeNames.h"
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
  // The registry is asked first because an instance name carries no '<' to cut at. When neither
  // form has a bracket, find returns npos and substr keeps the whole name. "ArrayList<Int>" is
  // looked up as "ArrayList".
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

std::string stripToSimpleTypeName(std::string typeName) { return simpleTypeName(typeName); }

bool isBuiltinOrFunctionTypeName(std::string_view typeName) {
  FunctionTypeParts parts;
  // The whole text is parsed as a function type before the name is cut, since cutting at '<' would
  // destroy a function type with generic parameters. Object is not among the names below, so it is
  // answered with false, although normalizeBuiltinTypeName does treat it as built in.
  if (parseFunctionType(typeName, parts)) return true;
  return tnp::isOneOf(stripToSimpleTypeName(std::string(typeName)),
                      {"Void", "Boolean", "Byte", "SByte", "Short", "UShort", "Int", "UInt", "Long", "ULong", "Float",
                       "Double", "CodeUnit", "Char", "String", "Type"});
}

bool isExactIntegerTypeName(std::string_view typeName) { return primitive_types::isIntegralTypeName(typeName); }

bool isTextTypeName(std::string_view typeName) {
  // The text is neither cut nor stripped of its package, so "zolv.String" is refused here while
  // isStringTypeName accepts it.
  return typeName == "String" || typeName == "CodeUnit" || typeName == "Char";
}

bool isStringTypeName(const std::string &typeName) { return stripToSimpleTypeName(typeName) == "String"; }

bool isPathTypeName(std::string_view typeName) {
  return tnp::isOneOf(typeName, {"Path", "FilePath", "FolderPath", "zolv.io.Path", "zolv.io.FilePath",
                                 "zolv.io.FolderPath"});
}

// Pointers are left out: an i8* value, such as a boxed number, is not primitive by this test.
bool isPrimitiveIRType(std::string_view irType) { return irType == "double" || irType == "i64" || irType == "i1"; }

bool isInvocableType(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                     const std::string &typeName) {
  if (!context || typeName.empty()) return false;
  FunctionTypeParts parts;
  if (parseFunctionType(typeName, parts)) return true;
  const std::string resolved = ClassLoader::resolveTypeName(typeName, context, token);
  // The resolved name has to equal one of these two classes; their base classes and subclasses are
  // not searched.
  return resolved == "zolv.reflection.Invocable" || resolved == "zolv.reflection.EvalFunctionWrapper";
}

bool isArrayTypeName(const std::string &typeName, const std::shared_ptr<Context> &context,
                     const std::shared_ptr<Token> &token) {
  if (!context || typeName.empty()) return false;
  // "Int[]" is answered from its text, without asking the class loader. The length test keeps a
  // bare "[]" from passing as an array.
  if (typeName.size() >= 3 && typeName.ends_with("[]")) return true;
  return ClassLoader::resolveTypeName(tnp::lookupName(typeName), context, token) == "zolv.collections.Array";
}

bool isArrayListTypeName(const std::string &typeName, const std::shared_ptr<Context> &context,
                         const std::shared_ptr<Token> &token) {
  if (!context || typeName.empty()) return false;
  // The comparison is exact, so the interface zolv.collections.List and the other list classes
  // give false. emitSumFastPath relies on this when it picks a native made for ArrayList.
  return ClassLoader::resolveTypeName(tnp::lookupName(typeName), context, token) == "zolv.collections.ArrayList";
}

bool isNDArrayOfDoubleTypeName(const std::string &typeName, const std::shared_ptr<Context> &context,
                               const std::shared_ptr<Token> &token) {
  if (!context || typeName.empty()) return false;
  if (ClassLoader::resolveTypeName(typeName, context, token) != "zolv.math.NDArray") return false;
  std::string argument = firstGenericArgumentText(typeName);
  // An NDArray written without an argument counts as an array of Object and is refused. The
  // argument is compared by its simple name, so "Double" and "zolv.Double" are both accepted.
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
  // The table row decides the family, so every built-in class whose row is of the map kind is
  // accepted. A name outside the table yields a null row, which has to be tested before its kind
  // is read.
  const BuiltinCollectionClass *row =
      findBuiltinCollectionClass(ClassLoader::resolveTypeName(typeName, context, token));
  return row != nullptr && row->kind == CollectionKind::Map;
}

bool isListLikeTypeName(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                        const std::string &typeName) {
  // The tests go from the ArrayList family to the resolved List interface and then to the bare
  // text. The last one needs no context, so "List<Int>" is still recognised when the context is
  // null.
  if (lambdaIsArrayListType(context, token, typeName)) return true;
  if (context && ClassLoader::resolveTypeName(typeName, context, token) == "zolv.collections.List") return true;
  return simpleTypeName(typeName) == "List";
}

bool isConcreteGenericClassType(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                                const std::string &typeName) {
  if (!context || typeName.empty()) return false;
  // The bracket is required: the same class written without arguments gives false.
  const std::size_t open = typeName.find('<');
  if (open == std::string::npos) return false;
  const std::string base = typeName.substr(0, open);
  std::string instance = ClassLoader::instantiateTypeName(base, context, token);
  if (instance.empty()) instance = base;
  // The interface question is put for all three spellings, because the context may know the type
  // under just one of them. A base that cannot be instantiated stands in for its own instance.
  return !context->isInterface(typeName) && !context->isInterface(base) && !context->isInterface(instance);
}

bool hasGenericMethodResolved(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                              const std::string &methodName, const std::string &typeName) {
  // The search names the type that owns the generic method; an empty owner means that none was
  // found.
  return !genericMethodOwnerOf(context, token, methodName, typeName).empty();
}

} // namespace zolv::compiler
