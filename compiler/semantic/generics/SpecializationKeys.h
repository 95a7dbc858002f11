// Specialisation keys and the per-thread generic method caches.
//
// Each thread remembers the generic methods it specialised in two tables:
// resolvedGenericMethodSpecializations (one entry per specialisation key) and
// genericMethodBundleIndex (the entries of one method per index key). The
// typing and lowering of a call, later calls of the same shape and bundles
// loaded from the cache meet through these keys, so every key text is built
// here and nowhere else. The tables live in GenericThreadState.h.
#pragma once

#include "compiler/semantic/generics/GenericThreadState.h"
#include "compiler/base/Token.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

class Context;

// The texts joined by "," with no blank; "" for an empty list.
std::string joinTypeList(const std::vector<std::string> &texts);

// The text after the last '.', or the whole text without one.
std::string simpleNameAfterLastDot(std::string_view text);

// The owner text used in every key, bundle name and symbol: a generic class
// instance by its generated instance name, a plain class by its qualified name.
std::string genericMethodOwnerKey(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                  const std::string &typeText);

// owner|name|0-or-1|pieces, then "|<" + type arguments + ">" when there are
// any, then "|caller:" + caller when it is not empty.
std::string genericMethodSpecializationKey(const std::string &owner, const std::string &methodName, bool isStatic,
                                           const std::vector<std::string> &pieces,
                                           const std::vector<std::string> &typeArguments,
                                           const std::string &callerSourceUnit);
// owner|name|0-or-1, then "|caller:" + caller when it is not empty.
std::string genericMethodIndexKey(const std::string &owner, const std::string &methodName, bool isStatic,
                                  const std::string &callerSourceUnit);

// Every non-empty argument type may be passed to the parameter at its
// position (exact text equality without a Context).
bool argumentTypesFit(const std::vector<std::string> &parameterTypes, const std::vector<std::string> &argumentTypes,
                      const std::shared_ptr<Context> &context);

// Appends the entry to its method's index list unless an entry with the same
// symbol, parameter types and type arguments is already there.
void addGenericMethodIndexEntry(const std::string &owner, const std::string &methodName, bool isStatic,
                                const GenericMethodSpecializationEntry &entry);

// An entry whose one parameter is a built-in generic collection is also
// stored under the keys of every concrete collection class of that kind
// instantiated with the same arguments.
void registerCollectionSiblingKeys(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                   const std::string &owner, const std::string &methodName, bool isStatic,
                                   const GenericMethodSpecializationEntry &entry);

}  // namespace zolv::compiler
