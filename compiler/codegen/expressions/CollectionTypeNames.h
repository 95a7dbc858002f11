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

// The qualified name of the built-in collection class that the type denotes
// after resolution ("zolv.collections.Array", "zolv.collections.Map",
// "zolv.collections.Set" or "zolv.collections.HashSet", "...IList",
// "...List", "...Collection", "...ImmutableList", "...ArrayList", also
// "...Tuple"), else the resolved name. A generated "__T_" instance is read
// by its source-level name first.
std::string resolveCollectionClassName(const std::string &typeName, const std::shared_ptr<Context> &context,
                                       const TokenPtr &token);
// The kind by the built-in table's row of a resolved name: the Array rows,
// the Map rows, the Set rows, the list rows, else the name as it stands.
std::string defaultCollectionClassFor(const std::string &resolvedName);

bool isSetTypeName(const std::string &typeName, const std::shared_ptr<Context> &context, const TokenPtr &token);
bool isMapTypeName(const std::string &typeName, const std::shared_ptr<Context> &context, const TokenPtr &token);
bool isTupleClassName(const std::string &typeName, const std::shared_ptr<Context> &context, const TokenPtr &token);
bool isArrayListCollectionName(const std::string &typeName, const std::shared_ptr<Context> &context,
                               const TokenPtr &token);
bool isImmutableListTypeName(const std::string &typeName, const std::shared_ptr<Context> &context,
                             const TokenPtr &token);
bool isFixedArrayClassName(const std::string &typeName, const std::shared_ptr<Context> &context,
                           const TokenPtr &token);

// Byte, SByte, Short, UShort, Int, UInt, Long, ULong, CodeUnit and Char
// (exact names).
bool isIntegerLikeTypeName(std::string_view typeName);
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
