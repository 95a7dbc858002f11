// Which built-in collection family a type belongs to, as operator and call
// lowering ask it many times per expression: ArrayList, HashSet, Array,
// ImmutableList and Map, the synchronised ArrayList and HashSet forms and
// their generated instances, the arrays of one element type; the reductions
// of a type name to the collection class that stands for it; and whether a
// member call on a collection receiver passes a collection element. The
// sister tests (the Map family by resolution, HashSet by resolution, list-like
// names, the simple name of a type text) are in TypeNamePredicates.h.
//
// The tests that take a Context and a token are those of the node being
// lowered; a rule that needs the Context answers false without one. None
// writes IR or reports an error; the resolving ones go through the class
// loader and may load classes.
#pragma once

#include "compiler/base/Token.h"

#include <memory>
#include <string>
#include <string_view>

namespace zolv::compiler {

class Context;
struct MethodOverload;

// ---- Collection families (by typeNamesMatch) -------------------------------------------------------

// The type denotes ArrayList (or a class of its runtime family: ArrayListSync,
// LinkedList, LinkedListSync, Generator, or a generated ArrayList instance).
bool lambdaIsArrayListType(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &typeName);
// The type denotes HashSet (or HashSetSync, or a generated instance).
bool lambdaIsHashSetType(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &typeName);
// The type denotes Array (or ArraySync, or a generated instance).
bool lambdaIsArrayType(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &typeName);
// lambdaIsArrayListType, or the simple name is ArrayListSync or begins with
// "ArrayListSync__T_".
bool isArrayListLikeType(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &typeName);
// lambdaIsHashSetType, or the simple name is HashSetSync or begins with
// "HashSetSync__T_".
bool isHashSetLikeType(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &typeName);
// The class loader resolves the name to exactly zolv.collections.ImmutableList.
bool lambdaIsImmutableListType(const std::shared_ptr<Context> &context, const TokenPtr &token,
                               const std::string &typeName);
// The simple resolved name is a Map row of the built-in collection table.
bool lambdaIsMapType(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &typeName);
// builtinCollectionQualifiedName of the name is a Map row (no Context needed).
bool isMapFamilyDescriptorName(std::string_view typeName);
// An array of the element simple name E: E[], zolv.E[], or a generated
// instance whose first argument's simple name is E and which resolves to
// zolv.collections.Array.
bool isArrayOfElementType(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &typeName,
                          std::string_view elementSimpleName);

// ---- Name reductions ---------------------------------------------------------------------------------

// The name trimmed, cut before its first '<' and (from four characters on)
// before its first "__T_", each cut trimmed again: the qualified name of its
// built-in collection row, else the cut name (" HashMap<K, V> " gives
// "zolv.collections.HashMap").
std::string builtinCollectionQualifiedName(std::string_view typeName);
// The collection class that stands for the type in collection dispatch: the
// type resolved (a generated "__T_" instance by its source form) and reduced
// by defaultCollectionClassFor, so that callers compare it with
// "zolv.collections.Map", "zolv.collections.Array", "zolv.collections.Tuple"
// and the other family classes. An array form T[] is the Array class; a name
// that does not resolve is reduced as it is written; "" for "".
std::string canonicalCollectionTypeName(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                        const std::string &typeName);
// The text strictly between the first '<' and the last '>', trimmed (nested
// arguments stay: Map<String, List<Int>> gives "String, List<Int>"); "" when
// either is missing or the '<' is not before the '>'.
std::string genericArgumentText(std::string_view typeName);

// ---- Collection element arguments ------------------------------------------------------------------------

// A member call on a collection receiver, as the question below reads it.
struct NativeCollectionElementCall {
  std::shared_ptr<Context> context;  // the call node's
  TokenPtr token;
  std::string nativeSymbol;          // the native symbol chosen for the call; may be empty
  const MethodOverload *overload = nullptr;  // the resolved overload; null counts as not native
  std::string receiverType;          // as written
  std::string declaringClass;        // the class that declares the overload
  std::string methodName;
};

// The call's argument is a collection element that the native ArrayList or
// HashSet entry points take: the call reaches a native (by its symbol's
// prefix, the overload's flag, or a generic instance of a class with native
// methods), the method is add, remove, count or operatorin, and the receiver
// or the declaring class is ArrayList-like or HashSet-like (or the symbol
// names that family).
bool isNativeCollectionElementCall(const NativeCollectionElementCall &call);

} // namespace zolv::compiler
