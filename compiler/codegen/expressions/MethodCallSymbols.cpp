/*
 * Picks the symbol that a method call's IR names, and builds the signature keys and dependency
 * lines that go with calls. A type name leads to a runtime family, and a scan of one constant
 * table then looks for the method; a miss is an empty string, which sends resolveMethodCallSymbol
 * on to a name composed from prefix, class and method. findBuiltinNativeMethodForReceiver repeats
 * that function's choice of type, so the two must change together. The table is the one piece of
 * shared data here, while emitJitTypeDependencies writes to the current generation context.
 */
#include "compiler/codegen/expressions/MethodCallSymbols.h"

#include "compiler/codegen/expressions/CollectionFamilyTests.h"
#include "compiler/codegen/expressions/MemberAccess.h"
#include "compiler/codegen/expressions/NumericTypeNames.h"
#include "compiler/codegen/expressions/TypeNameQualification.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/CodegenTypeNames.h"
#include "compiler/codegen/nodes/SymbolNames.h"
#include "compiler/context/CollectionClasses.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/context/TypeSpelling.h"
#include "compiler/sources/ClassLoader.h"

#include <unordered_set>

namespace zolv::compiler {

namespace method_call_symbols_detail {

// The family key of a type: its collection row's family (or simple name), or
// "RegExMatcher" for the matcher class; empty for every other type.
std::string_view familyKeyOf(std::string_view typeName, std::string_view &ownName) {
  // ownName receives the class's simple name even when the returned family is another one, so that
  // constructor rows can be sought under it. With no family found it is left untouched.
  if (const BuiltinCollectionClass *row = findBuiltinCollectionClass(typeName)) {
    ownName = row->simpleName;
    return !row->representation.empty() ? row->representation : row->simpleName;
  }
  if (typeName == "RegExMatcher" || typeName == "zolv.regex.RegExMatcher") {
    ownName = "RegExMatcher";
    return "RegExMatcher";
  }
  return {};
}

// Returns the first row that fits in table order, so that order decides between overlapping rows.
const BuiltinNativeMethod *findRow(std::string_view family, std::string_view method, std::uint64_t arity,
                                   bool isConstructor) {
  for (const BuiltinNativeMethod &row : builtinNativeMethodTable()) {
    if (row.familyName != family || row.methodName != method || row.isConstructor != isConstructor) continue;
    // The sign is tested before the cast, because an arity of -1 would turn into
    // 18446744073709551615 and match no real count. A negative row placed ahead of an exact one
    // for the same method would hide it.
    if (row.arity < 0 || static_cast<std::uint64_t>(row.arity) == arity) return &row;
  }
  return nullptr;
}

// The sort native for a list's element type: the integer fast sort for
// integer, character and Boolean elements (and unknown ones), the double
// fast sort for Float and Double, otherwise the generic sort.
std::string sortRoutineFor(std::string_view receiverType) {
  std::string element = genericPrimitiveArgumentName(receiverType);
  if (element.empty()) element = simpleTypeName(firstGenericArgumentText(receiverType));
  if (element.empty() || isIntegralOrCharTypeName(element) || element == "Boolean") {
    return "zolv_collections_ArrayList_sortI64Fast";
  }
  if (element == "Float" || element == "Double") return "zolv_collections_ArrayList_sortF64Fast";
  return "zolv_collections_ArrayList_sort";
}

// Replaces the generic list sort alone; a sort found under another symbol is returned as it came.
// The element type is read from receiverType, which therefore has to carry the generic arguments.
std::string applyListSortRule(std::string_view methodName, std::string symbol, std::string_view receiverType) {
  if (methodName == "sort" && symbol == "zolv_collections_ArrayList_sort") return sortRoutineFor(receiverType);
  return symbol;
}

} // namespace method_call_symbols_detail

namespace mcs = method_call_symbols_detail;

const std::vector<BuiltinNativeMethod> &builtinNativeMethodTable() {
  // Built on the first call and constant afterwards, so row pointers from findRow stay valid. The
  // .def file is expanded through the macro, and its line order becomes the search order.
  static const std::vector<BuiltinNativeMethod> table = {
#define ZOLV_BUILTIN_NATIVE(family, method, symbol, arity, isConstructor) {family, method, symbol, arity, isConstructor},
#include "compiler/codegen/expressions/BuiltinNativeMethods.def"
  };
  return table;
}

std::string findBuiltinNativeMethod(std::string_view typeName, std::string_view methodName, std::uint64_t arity,
                                    bool isConstructor) {
  std::string_view ownName;
  const std::string_view family = mcs::familyKeyOf(typeName, ownName);
  if (family.empty()) return {};
  if (const BuiltinNativeMethod *row = mcs::findRow(family, methodName, arity, isConstructor)) return row->symbol;
  // A constructor called under another name finds the class's own row.
  if (isConstructor && !ownName.empty() && ownName != methodName) {
    if (const BuiltinNativeMethod *row = mcs::findRow(family, ownName, arity, true)) return row->symbol;
  }
  return {};
}

bool findBuiltinNativeMethodForReceiver(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                                        const std::string &receiverType, const std::string &ownerType,
                                        const std::string &methodName, const MethodOverload &overload) {
  // The receiver named by its generic instance's class, else the owner, else the receiver.
  std::string type = resolveReceiverTypeName(context, token, receiverType, ownerType);
  if (type.empty()) type = !ownerType.empty() ? ownerType : receiverType;
  // This is the overload's declared parameter count, not the number of arguments written at the
  // call, so omitted arguments do not change the answer.
  const std::uint64_t arity = overload.parameterTypes.size();
  if (!findBuiltinNativeMethod(type, methodName, arity, false).empty()) return true;
  // A method inherited from a built-in class can miss under the receiver's own type and still be
  // found under its owner.
  return !ownerType.empty() && !findBuiltinNativeMethod(ownerType, methodName, arity, false).empty();
}

// Both paths ask the table before composing a name, but a native overload is looked up under type
// alone, while a compiled one falls back to ownerType as well.
std::string resolveMethodCallSymbol(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                                    const std::string &receiverType, const std::string &ownerType,
                                    const std::string &methodName, const MethodOverload &overload) {
  // The type (a generic instance receiver names the instance for its
  //       base class's methods), its owner prefix, the method's symbol name,
  //       the arity.
  std::string type = resolveReceiverTypeName(context, token, receiverType, ownerType);
  if (type.empty()) type = !ownerType.empty() ? ownerType : receiverType;
  const std::string prefix = classSymbolPrefix(context, type);
  // Goes into composed symbols alone; the table is searched with methodName as given.
  const std::string member = operatorMethodName(methodName);
  const std::uint64_t arity = overload.parameterTypes.size();
  // Natives: the table, else the naming rule through the runtime family
  //    (ArrayList, HashSet or Map for a built-in collection receiver, else
  //    the family of its table row or its own simple name).
  if (overload.isNative) {
    const std::string symbol = findBuiltinNativeMethod(type, methodName, arity, false);
    if (!symbol.empty()) return mcs::applyListSortRule(methodName, symbol, receiverType);
    if (lambdaIsArrayListType(context, token, type)) return prefix + "ArrayList_" + member;
    if (lambdaIsHashSetType(context, token, type)) return prefix + "HashSet_" + member;
    if (lambdaIsMapType(context, token, type)) return prefix + "Map_" + member;
    const std::string simple = simpleResolvedTypeName(context, token, type);
    const BuiltinCollectionClass *row = findBuiltinCollectionClass(simple);
    const std::string family =
        row != nullptr && !row->representation.empty() ? std::string(row->representation) : genericBaseName(simple);
    return prefix + family + "_" + member;
  }
  // Compiled methods: the table first, then the method symbol rule.
  std::string symbol = findBuiltinNativeMethod(type, methodName, arity, false);
  if (symbol.empty() && !ownerType.empty()) symbol = findBuiltinNativeMethod(ownerType, methodName, arity, false);
  if (!symbol.empty()) return mcs::applyListSortRule(methodName, symbol, receiverType);
  // No separator is put between prefix and class, so the prefix has to bring its own. Class Point,
  // method area and prefix p_ give __zolv_m_p_Point_area.
  return "__zolv_m_" + prefix + simpleTypeName(type) + "_" + member;
}

// Without a context the declared spellings go in unchanged, so keys that are to be compared must
// be built alike, either all with a context or all without.
std::string buildSignatureTypeList(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                                   const MethodOverload &overload, std::size_t count) {
  std::string key;
  for (std::size_t i = 0; i < overload.parameterTypes.size() && i < count; ++i) {
    // The separator goes before each entry but the first: types A and B give A, 0x1F, B, and a
    // count of 0 gives an empty key.
    if (i > 0) key.push_back('\x1F');
    std::string type = overload.parameterTypes[i];
    if (context) {
      std::string instance = ClassLoader::instantiateTypeName(type, context, token);
      if (!instance.empty()) type = std::move(instance);
      type = ClassLoader::displayTypeName(type, context, nullptr);
    }
    key += type;
  }
  return key;
}

void emitJitTypeDependencies(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                             const std::string &typeName) {
  if (!context || typeName.empty()) return;
  std::string type = ClassLoader::instantiateTypeName(typeName, context, token);
  if (isFunctionTypeName(type)) type = "zolv.reflection.Invocable";
  std::unordered_set<std::string> visited;
  ILGenContext &generation = currentILGenContext();
  // insert reports false for a name already seen, which ends the walk should a superclass chain
  // loop back on itself. Each class is loaded before its superclass is asked for.
  while (!type.empty() && visited.insert(type).second) {
    (void)ClassLoader::ensureClassLoaded(type, context, token);
    generation.emit("; zolv-jit-type-dependency " + type);
    type = context->superClassOf(type);
  }
}

std::size_t countEmptyArgumentSlots(const std::vector<std::string> &parameterNames,
                                    const std::vector<std::vector<std::shared_ptr<Token>>> &argumentLists,
                                    bool excludeFirst, std::size_t firstIndex, bool excludeSecond,
                                    std::size_t secondIndex) {
  std::size_t empty = 0;
  for (std::size_t i = 0; i < parameterNames.size(); ++i) {
    if ((excludeFirst && i == firstIndex) || (excludeSecond && i == secondIndex)) continue;
    // With three parameters and the lists [a] and [], the second is empty and the third is
    // missing, which gives 2. Lists beyond the last parameter are not looked at.
    if (i >= argumentLists.size() || argumentLists[i].empty()) ++empty;
  }
  return empty;
}

} // namespace zolv::compiler
