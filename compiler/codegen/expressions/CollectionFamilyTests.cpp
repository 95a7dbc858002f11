/*
 * Sorts type names into the built-in collection families and reduces them to the class that stands
 * for each. Most family tests either go through typeNamesMatch or the class loader, which need the
 * node's Context and token, or compare the spelling alone. The reductions strip generic arguments
 * and "__T_" instance suffixes before they consult the built-in collection table.
 * isNativeCollectionElementCall combines these tests with the native symbol, the overload and the
 * method name to classify a whole call. No state is kept here between calls.
 */
#include "compiler/codegen/expressions/CollectionFamilyTests.h"

#include "compiler/base/CompilerException.h"
#include "compiler/codegen/expressions/CollectionTypeNames.h"
#include "compiler/codegen/expressions/TypeNamePredicates.h"
#include "compiler/codegen/expressions/TypeNameQualification.h"
#include "compiler/context/CollectionClasses.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/sources/ClassLoader.h"

#include <cctype>
#include <vector>

namespace zolv::compiler {

namespace collection_family_detail {

// Without the white space of the global locale at either end.
std::string_view trimmed(std::string_view text) {
  // The cast matters: std::isspace is undefined for a negative char, which bytes above 127 become
  // where char is signed.
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  // The result is a view into the caller's text and must not outlive it.
  return text;
}

// The simple name is the family's synchronised class, or one of its
// generated instances.
bool isSynchronizedFamilyName(const std::string &typeName, std::string_view syncName) {
  const std::string simple = stripToSimpleTypeName(typeName);
  // "ArrayListSync__T_Int" matches because "__T_" directly follows the family name; a class that
  // merely begins with the same letters, such as "ArrayListSyncer", does not.
  return simple == syncName || (simple.starts_with(syncName) && std::string_view(simple).substr(syncName.size()).starts_with("__T_"));
}

// The class loader's resolution, or the name itself when it has none.
std::string resolvedOrSame(const std::string &name, const std::shared_ptr<Context> &context, const TokenPtr &token) {
  // A CompilerException during resolution ends in the unchanged name, so asking about an unknown
  // type does not stop the compilation. Other exceptions pass through.
  if (!context) return name;
  try {
    std::string resolved = ClassLoader::resolveTypeName(name, context, token);
    return resolved.empty() ? name : resolved;
  } catch (const CompilerException &) {
    return name;
  }
}

// The closing underscore is part of the test: a symbol beginning "zolv_collections_ArrayListSync_"
// does not match this prefix.
constexpr std::string_view kArrayListSymbolPrefix = "zolv_collections_ArrayList_";
constexpr std::string_view kHashSetSymbolPrefix = "zolv_collections_HashSet_";

} // namespace collection_family_detail

namespace cfd = collection_family_detail;

// ---- Collection families -----------------------------------------------------------------------------

bool lambdaIsArrayListType(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &typeName) {
  return typeNamesMatch(context, token, typeName, "ArrayList");
}

bool lambdaIsHashSetType(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &typeName) {
  return typeNamesMatch(context, token, typeName, "HashSet");
}

bool lambdaIsArrayType(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &typeName) {
  return typeNamesMatch(context, token, typeName, "Array");
}

bool isArrayListLikeType(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &typeName) {
  // The second test reads only the spelling, so a synchronised name is recognised even when there
  // is no Context to resolve it.
  return lambdaIsArrayListType(context, token, typeName) || cfd::isSynchronizedFamilyName(typeName, "ArrayListSync");
}

bool isHashSetLikeType(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &typeName) {
  return lambdaIsHashSetType(context, token, typeName) || cfd::isSynchronizedFamilyName(typeName, "HashSetSync");
}

bool lambdaIsImmutableListType(const std::shared_ptr<Context> &context, const TokenPtr &token,
                               const std::string &typeName) {
  return context && ClassLoader::resolveTypeName(typeName, context, token) == "zolv.collections.ImmutableList";
}

bool lambdaIsMapType(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &typeName) {
  // The name is resolved and reduced to its simple form first, and the table then decides by kind,
  // so each class with a Map row is accepted, not just Map itself.
  return builtinCollectionClassKind(simpleResolvedTypeName(context, token, typeName)) == CollectionKind::Map;
}

bool isMapFamilyDescriptorName(std::string_view typeName) {
  return builtinCollectionClassKind(builtinCollectionQualifiedName(typeName)) == CollectionKind::Map;
}

bool isArrayOfElementType(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &typeName,
                          std::string_view elementSimpleName) {
  // Written as an array of E.
  const std::string element(elementSimpleName);
  // These two spellings need no Context. For the element "Complex" they are "Complex[]" and
  // "zolv.Complex[]"; an array written with a longer package falls through to the instance test,
  // which it passes only if it is a generated instance.
  if (typeName == element + "[]" || typeName == "zolv." + element + "[]") return true;
  // A generated Array instance over E.
  std::vector<std::string> arguments;
  if (!context || !ClassLoader::genericInstanceArguments(typeName, arguments) || arguments.empty()) return false;
  // The first argument is compared before the type is resolved, so the class loader is asked only
  // when the element already fits.
  return stripToSimpleTypeName(arguments.front()) == elementSimpleName &&
         ClassLoader::resolveTypeName(typeName, context, token) == "zolv.collections.Array";
}

// ---- Name reductions ---------------------------------------------------------------------------------

std::string builtinCollectionQualifiedName(std::string_view typeName) {
  // Trimmed, cut at the generic arguments, then at an instance suffix.
  std::string_view name = cfd::trimmed(typeName);
  if (const std::size_t open = name.find('<'); open != std::string_view::npos) name = cfd::trimmed(name.substr(0, open));
  // The length check comes first because "__T_" itself has four characters. "ArrayList__T_Int" is
  // cut to "ArrayList" here, before the table lookup.
  if (const std::size_t suffix = name.find("__T_"); name.size() >= 4 && suffix != std::string_view::npos) {
    name = cfd::trimmed(name.substr(0, suffix));
  }
  // The row's qualified name.
  const BuiltinCollectionClass *row = findBuiltinCollectionClass(name);
  // Without a row, or with a row that has no qualified name, the cut name is returned and not the
  // original text: "Foo<Bar>" gives "Foo".
  return row != nullptr && !row->qualifiedName.empty() ? std::string(row->qualifiedName) : std::string(name);
}

std::string canonicalCollectionTypeName(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                        const std::string &typeName) {
  if (typeName.empty()) return {};
  // An array form is the Array class; its element needs no instance for that.
  if (typeName.size() > 2 && typeName.ends_with("[]")) return "zolv.collections.Array";
  // A generated instance by its source form, then resolved: the generic
  //    base alone, which names the class without making an instance of it.
  std::string name = typeName;
  // The display form has to be fetched before the split below, because an instance name carries
  // its arguments behind "__T_" and not in angle brackets. An instance shown as "ArrayList<Int>"
  // is split to "ArrayList", resolved, and reduced to "zolv.collections.ArrayList".
  std::string source;
  if (ClassLoader::genericInstanceDisplayName(typeName, source) && !source.empty()) name = std::move(source);
  std::string base;
  std::vector<std::string> arguments;
  if (splitBaseAndGenericArguments(name, base, arguments) && !base.empty()) name = std::move(base);
  // The class that stands for its kind.
  return defaultCollectionClassFor(cfd::resolvedOrSame(name, context, token));
}

std::string genericArgumentText(std::string_view typeName) {
  const std::string_view text = cfd::trimmed(typeName);
  const std::size_t open = text.find('<');
  const std::size_t close = text.rfind('>');
  // The order check keeps the length below from wrapping around: for ">a<" the '<' is at 2 and the
  // '>' at 0, so the result is empty. "List<>" passes the check and gives an empty text from a
  // zero length.
  if (open == std::string_view::npos || close == std::string_view::npos || open >= close) return {};
  return std::string(cfd::trimmed(text.substr(open + 1, close - open - 1)));
}

// ---- Collection element arguments ------------------------------------------------------------------------

bool isNativeCollectionElementCall(const NativeCollectionElementCall &call) {
  const std::string &symbol = call.nativeSymbol;
  // The symbol serves twice: it proves that the call is native, and further down it stands in for
  // a receiver type that does not name the family.
  const bool arrayListSymbol = symbol.starts_with(cfd::kArrayListSymbolPrefix);
  const bool hashSetSymbol = symbol.starts_with(cfd::kHashSetSymbolPrefix);
  // The call reaches a native.
  const bool native = arrayListSymbol || hashSetSymbol || (call.overload != nullptr && call.overload->isNative) ||
                      genericInstanceHasNativeMethods(call.context, call.token, call.receiverType) ||
                      genericInstanceHasNativeMethods(call.context, call.token, call.declaringClass);
  // The evidence above is tried in order and stops at the first hit, so the generic-instance
  // lookups run only when neither the symbol nor the overload's flag has settled it.
  if (!native) return false;
  // A method that takes an element.
  const std::string &method = call.methodName;
  // The names are compared exactly and before the family tests, so other methods return without
  // any family lookup.
  if (method != "add" && method != "remove" && method != "count" && method != "operatorin") return false;
  // An ArrayList, else a HashSet, receiver.
  if (isArrayListLikeType(call.context, call.token, call.receiverType) ||
      isArrayListLikeType(call.context, call.token, call.declaringClass) || arrayListSymbol) {
    return true;
  }
  // A native call of one of these methods on another receiver, such as a Map, ends here with
  // false.
  return isHashSetLikeType(call.context, call.token, call.receiverType) ||
         isHashSetLikeType(call.context, call.token, call.declaringClass) || hashSetSymbol;
}

} // namespace zolv::compiler
