// The generic method bundle cache: a specialisation that the calling unit
// cannot define itself is declared in a bundle file of the cache, compiled
// as a unit of its own. This file keeps the thread's specialisation caches
// (GenericThreadState.h) and the bundle files on disk consistent: it creates
// and extends the bundle that must declare a new specialisation, loads a
// bundle's specialisations into the thread's caches, and scans the cache
// folders for the bundles earlier compilations or other processes left.
//
// Bundle files are shared by threads and processes. A bundle is checked,
// extended and rewritten under its GenericMethodCacheLock; every write
// replaces the whole file (publishGeneratedSource), so readers without the
// lock see the old or the new text. A thread never waits for a bundle lock
// while it holds another one: a nested request whose lock is busy is
// deferred (its symbol does not depend on the file) and written as soon as
// the thread holds no bundle lock any more.
#pragma once

#include "compiler/context/ContextRecords.h"
#include "compiler/semantic/generics/GenericSpecialization.h"
#include "compiler/base/Token.h"

#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler {

class Context;
class MethodNode;
struct GenericMethodBundle;
struct GenericMethodSpecializationEntry;

// One specialisation of a generic method declaration, as bundles are
// written from and materialised to.
struct SpecializedGenericMethod {
  GenericMethodDeclaration declaration;
  std::shared_ptr<MethodNode> method;  // may be null
  GenericFunctionSpec spec;
  std::vector<std::string> typeArguments;
  std::string memberStem;  // of a native declaration; "" otherwise
};

// Makes sure the bundle for (owner, type arguments, parameter types, caller)
// exists and declares the requested specialisation (may be null), loads its
// specialisations into the thread's caches and returns its path. Throws
// CompilerException "Failed to generate generic method bundle for " + owner
// when the bundle cannot be created; lock failures propagate.
std::string generateGenericMethodBundle(const std::shared_ptr<Context> &context, const std::string &owner,
                                        const std::vector<std::string> &typeArguments,
                                        const std::vector<std::string> &parameterTypes,
                                        const std::vector<std::string> &callArgumentTypes,
                                        const std::vector<std::string> &callArgumentNames, const TokenPtr &token,
                                        const SpecializedGenericMethod *requested);
inline std::string generateGenericMethodBundle(const std::shared_ptr<Context> &context, const std::string &owner,
                                               const std::vector<std::string> &typeArguments,
                                               const std::vector<std::string> &parameterTypes,
                                               const std::vector<std::string> &callArgumentTypes,
                                               const std::vector<std::string> &callArgumentNames,
                                               const TokenPtr &token, const SpecializedGenericMethod &requested) {
  return generateGenericMethodBundle(context, owner, typeArguments, parameterTypes, callArgumentTypes,
                                     callArgumentNames, token, &requested);
}

// The bundle file exists with the header of the combination (an existing
// matching bundle is kept with its specialisations); path receives it.
bool ensureGenericMethodBundleHeader(const std::string &owner, const std::vector<std::string> &typeArguments,
                                     const std::vector<std::string> &parameterTypes,
                                     const std::shared_ptr<Context> &context, const TokenPtr &token,
                                     std::string &path);

// Loads the bundle's specialisations (and the requested one) into the
// thread's caches and rewrites the bundle when its blocks change. Throws
// CompilerException "Generic method bundle has no requested specialization
// for " + owner key when nothing results.
void findBundleSpecialization(const std::shared_ptr<Context> &context, const std::string &owner,
                              const std::vector<std::string> &typeArguments,
                              const std::vector<std::string> &parameterTypes,
                              const std::vector<std::string> &callArgumentTypes,
                              const std::vector<std::string> &callArgumentNames, const std::string &bundlePath,
                              const TokenPtr &token, const SpecializedGenericMethod *requested);

// The bundle as it is now: a text that lives only in memory, else the file
// read afresh (another process may have replaced it since this process last
// read or wrote it). For holders of the bundle's lock.
GenericMethodBundle readGenericMethodBundleNow(const std::string &path);

// Writes the bundle with these blocks unless its text would not change.
// Throws std::runtime_error with the publishing error.
void rewriteGenericMethodBundle(const std::string &path, const std::string &ownerKey,
                                const std::vector<std::string> &typeArguments,
                                const std::vector<std::string> &parameterTypes,
                                const std::vector<SpecializedGenericMethod> &records);

// Loads the owner's current bundles for the calling unit into the thread's
// caches, once per thread, owner and caller. Invalid, foreign, stale and
// orphaned files are skipped; an unreadable folder entry ends that folder.
void findBundlesForCaller(const std::shared_ptr<Context> &context, const std::string &owner, const TokenPtr &token);

// Makes sure a bundle (or the unit being compiled) defines a cached entry's
// specialisation; returns the entry's spec.
GenericFunctionSpec ensureSpecializationInBundle(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                                 const GenericMethodSpecializationEntry &entry,
                                                 const std::vector<std::string> &callArgumentTypes = {},
                                                 const std::vector<std::string> &callArgumentNames = {});

// a was written strictly later than b; false when either is not an existing
// regular file or its write time is unknown.
bool isFileNewerThan(const std::string &a, const std::string &b);

// "#:" + type for an unnamed argument, name + "=" + type for a named one.
std::vector<std::string> callArgumentDescriptors(const std::vector<std::string> &callArgumentTypes,
                                                 const std::vector<std::string> &callArgumentNames);

// Writes the bundle requests this thread deferred while it held another
// bundle's lock; nothing while it still holds one. The release of a thread's
// last GenericMethodCacheLock calls the NoThrow form, which keeps a request
// that fails queued for the next attempt; the other form throws its failure.
void flushDeferredGenericMethodBundles();
void writeDeferredGenericMethodBundlesNoThrow() noexcept;
// Number of requests deferred on this thread and not yet written.
std::size_t deferredGenericMethodBundleCount();

}  // namespace zolv::compiler
