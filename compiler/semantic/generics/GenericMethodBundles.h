// The generic method bundle cache as generic method specialisation calls it:
// a specialisation that the calling unit cannot define itself is declared in
// a bundle file of the cache, compiled as a unit of its own.
//
// Bundle files are not part of this build yet: findBundlesForCaller finds
// nothing, and generateGenericMethodBundle and ensureSpecializationInBundle
// throw "generic method bundles are not available in this build" unless the
// current unit defines the specialisation itself.
#pragma once

#include "compiler/context/ContextRecords.h"
#include "compiler/semantic/generics/GenericSpecialization.h"
#include "compiler/syntax/Token.h"

#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler {

class Context;
class MethodNode;
struct GenericMethodSpecializationEntry;

// One specialisation handed to bundle generation.
struct SpecializedGenericMethod {
  GenericMethodDeclaration declaration;
  std::shared_ptr<MethodNode> method;  // may be null
  GenericFunctionSpec spec;
  std::vector<std::string> typeArguments;
  std::string memberStem;
};

// Loads the owner's current bundles for this caller into the thread's caches.
void findBundlesForCaller(const std::shared_ptr<Context> &context, const std::string &ownerKey,
                          const TokenPtr &token);
// Makes sure that a bundle declares the specialisation; returns the bundle path.
std::string generateGenericMethodBundle(const std::shared_ptr<Context> &context, const std::string &owner,
                                        const std::vector<std::string> &typeArguments,
                                        const std::vector<std::string> &parameterTypes,
                                        const std::vector<std::string> &argumentTypes,
                                        const std::vector<std::string> &argumentNames, const TokenPtr &token,
                                        const SpecializedGenericMethod &request);
// The same for a cached entry; returns the entry's spec.
GenericFunctionSpec ensureSpecializationInBundle(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                                 const GenericMethodSpecializationEntry &entry);

}  // namespace zolv::compiler
