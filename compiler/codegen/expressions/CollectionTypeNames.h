// The canonical collection class of a type for collection dispatch and the
// tests over it: which built-in collection family a receiver belongs to,
// the element types its generic arguments give, and the names of the
// integer-like element types read through a boxed "_value".
#pragma once

#include "compiler/base/Token.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

class Context;

// The class that stands for a resolved name's kind by the built-in table's
// row: the Array rows, the Map rows, the Set rows, the list rows, Tuple, else
// the name as it stands. (canonicalCollectionTypeName, in
// CollectionFamilyTests.h, resolves a type and reduces it so.)
std::string defaultCollectionClassFor(const std::string &resolvedName);

bool isSetTypeName(const std::string &typeName, const std::shared_ptr<Context> &context, const TokenPtr &token);
bool isMapTypeName(const std::string &typeName, const std::shared_ptr<Context> &context, const TokenPtr &token);
bool isTupleClassName(const std::string &typeName, const std::shared_ptr<Context> &context, const TokenPtr &token);
bool isArrayListCollectionName(const std::string &typeName, const std::shared_ptr<Context> &context,
                               const TokenPtr &token);
bool isImmutableListTypeName(const std::string &typeName, const std::shared_ptr<Context> &context,
                             const TokenPtr &token);
// A class of the program extending ArrayList (directly or further up): the
// nearest ArrayList among its ancestors, its element type bound
// ("zolv.collections.ArrayList__T_Int..."); empty for any other type,
// ArrayList itself included.
std::string arrayListAncestorOf(const std::string &typeName, const std::shared_ptr<Context> &context,
                                const TokenPtr &token);
// The same when the class reads its elements through that ArrayList's own
// operator[] (it declares none taking an Int); empty otherwise.
std::string arrayListReaderAncestorOf(const std::string &typeName, const std::shared_ptr<Context> &context,
                                      const TokenPtr &token);
bool isFixedArrayClassName(const std::string &typeName, const std::shared_ptr<Context> &context,
                           const TokenPtr &token);

// Exactly ArrayList, ArrayListSync, LinkedList or LinkedListSync, or one of
// them followed by "__T_" (a generated instance). Callers test the qualified
// names ("zolv.collections.ArrayList" ...) themselves.
bool isArrayListOrLinkedListSimpleName(std::string_view simpleName);
// The simple name is Double, Float, Long, ULong, Int, UInt, Short, UShort,
// Byte or SByte (not Char, CodeUnit or Boolean).
bool isNumericSimpleTypeName(std::string_view typeName);
// The simple name is exactly Complex.
bool isComplexTypeName(std::string_view typeName);
// The name cut before its first '<' and, from four characters on, before its
// first "__T_": the qualified name of its built-in collection row, else the
// cut name ("HashSet<Int>" is "zolv.collections.HashSet").
std::string canonicalCollectionClassName(std::string_view typeName);
// The simple name of a type text (the part before the first '<', of that the
// part after the last '.').
std::string genericTypeBaseText(std::string_view typeName);
// "zolv.X" without further '.' and without '<' reads as "X" ("zolv." as
// ""); every other name as it stands. The view refers to the argument.
std::string_view stripRootPackagePrefix(std::string_view typeName);
// The class whose generic method `methodName` a call through "." names:
// the type itself when it declares it, else its resolved name when that
// does; empty otherwise (at once for an empty type).
std::string genericMethodOwnerOf(const std::shared_ptr<Context> &context, const TokenPtr &nodeToken,
                                 const std::string &methodName, const std::string &typeName);
// An identifier that may name a class: qualified in the node's context, the
// found flag set and the resolved name its generic instance (or the
// qualified name). False, outputs untouched, without a token, a context, a
// name, or a qualification.
bool resolveTypeOperand(const std::shared_ptr<Context> &context, bool &found, std::string &resolvedName,
                        const TokenPtr &token, const std::string &typeName);
// One piece of a generic argument list split at its top-level commas: the
// piece trimmed of white space joins the list unless it is empty, and the
// piece starts again empty.
void flushGenericArgument(std::string &piece, std::vector<std::string> &pieces);

// Byte, SByte, Short, UShort, Int, UInt, Long, ULong, CodeUnit and Char
// (exact names).
bool isIntegerLikeTypeName(std::string_view typeName);
// A static type an object index of a list, an array or a text may have:
// a number, a Boolean, Object, Number or an Abstract class (unknown too).
bool isNumericIndexTypeName(const std::string &typeName);
// A synchronized class of the built-in collection table.
bool isFlaggedBuiltinCollectionType(const std::string &typeName);

// Fills an empty list with the registered arguments of a generated instance,
// then (with a Context) with the bound arguments of the class's signature.
void completeTypeArguments(const std::string &typeName, std::vector<std::string> &arguments,
                           const std::shared_ptr<Context> &context, const TokenPtr &token);
// The type's generic arguments as written (trimmed), completed as above.
std::vector<std::string> elementTypeArgumentsOf(const std::string &typeName, const std::shared_ptr<Context> &context,
                                                const TokenPtr &token);
// An NDArray whose element type (its first argument, "Object" without one)
// is Double.
bool ndArrayElementTypeName(const std::string &typeName, const std::shared_ptr<Context> &context,
                            const TokenPtr &token);

} // namespace zolv::compiler
