// Specialisation symbol names and the bundle names they depend on: the IR
// symbol of a generic method specialisation compiled in a bundle, the symbol
// of a native specialisation that every calling unit defines for itself, the
// member stem a unit's code generator receives with a native one, and the
// path, key and caller of the bundle file that holds a specialisation.
//
// Pure functions of their inputs and of the Context, the class loader and the
// thread's current IR emission context; any thread may call them.
#pragma once

#include "compiler/base/Token.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler {

class Context;

// "__zolv_m_" + package prefix + simple owner name + "_" + operator method
// name + "__T_" + the hash of the specialisation key, whose caller is the one
// the bundle holding the specialisation records.
std::string bundleSpecializationSymbol(const std::shared_ptr<Context> &context, const std::string &ownerType,
                                       const std::string &methodName, std::uint64_t overload,
                                       const std::vector<std::string> &typeArguments, const TokenPtr &token,
                                       const std::vector<std::string> &parameterTypes);
// The bundle symbol without parameter types, followed by "__U_" + the hash
// of the current module's symbol prefix, else of the calling unit.
std::string nativeSpecializationSymbol(const std::shared_ptr<Context> &context, const std::string &ownerType,
                                       const std::string &methodName, std::uint64_t overload,
                                       const std::vector<std::string> &typeArguments, const TokenPtr &token);
// Package prefix + simple owner name + "_" + operator method name, then
// "__dup" + the overload number from the second overload on.
std::string genericMethodMemberStem(const std::shared_ptr<Context> &context, const std::string &ownerType,
                                    const std::string &methodName, std::uint64_t overload, const TokenPtr &token);
// The package of the type with '.' made '_', then "_"; "" without one.
std::string packageSymbolPrefix(const std::shared_ptr<Context> &context, const std::string &typeText);
// The symbol prefix of the IR module this thread generates; "" when none.
std::string currentModuleSymbolPrefix();

// owner key + "." + name + "|overload:" + n + "<gen:" + arguments + ">", then
// "|caller:" + caller when there is one.
std::string genericMethodSymbolKey(const std::string &ownerKey, const std::string &methodName, std::uint64_t overload,
                                   const std::vector<std::string> &typeArguments, const std::string &callerSourceUnit);

// ---- Bundle names --------------------------------------------------------------------

// ownerKey + "<gm:" + arguments + "|params:" + parameter types, then
// "|caller:" + caller when there is one, then ">".
std::string genericMethodBundleKey(const std::string &ownerKey, const std::vector<std::string> &typeArguments,
                                   const std::vector<std::string> &parameterTypes,
                                   const std::string &callerSourceUnit);
// The owner's simple name + "__GM_" + the hash of the bundle key.
std::string genericMethodBundleFileStem(const std::string &ownerKey, const std::vector<std::string> &typeArguments,
                                        const std::vector<std::string> &parameterTypes,
                                        const std::string &callerSourceUnit);
// The bundle file of the owner for these type arguments and parameter types;
// recordedCaller receives the caller unit the file records ("" when it is
// shared by every caller).
std::string genericMethodBundlePath(const std::string &ownerType, const std::vector<std::string> &typeArguments,
                                    const std::vector<std::string> &parameterTypes,
                                    const std::shared_ptr<Context> &context, const TokenPtr &token,
                                    std::string *recordedCaller = nullptr);
// The hand-written unit on whose behalf the code being compiled exists: the
// unit itself, or, for a generated source, the unit its caller line names
// (followed through at most 8 generated sources).
std::string resolveCallerSourceUnit(const std::shared_ptr<Context> &context, const TokenPtr &token);
// Element-wise prefix test of the canonical paths.
bool isPathWithinDirectory(const std::string &path, const std::string &directory);

}  // namespace zolv::compiler
