/*
 * Keeps generic method specialisations in bundle files and mirrors them in per-thread lookup
 * caches. A request enters through generateGenericMethodBundle, which locks the bundle, makes sure
 * its header exists, gathers the declared and requested specialisations, registers them and
 * rewrites the file. findBundlesForCaller fills the same caches from bundles already in the cache
 * folders, and both paths register through registerBundleEntry. A thread that already holds a
 * bundle lock does not wait for another one: the request goes into a thread-local queue that
 * flushDeferredGenericMethodBundles writes once no lock is held.
 */
#include "compiler/semantic/generics/GenericMethodBundles.h"

#include "compiler/context/Context.h"
#include "compiler/semantic/generics/BodySubstitution.h"
#include "compiler/semantic/generics/GenericArgumentMatching.h"
#include "compiler/semantic/generics/GenericMethodBundleFormat.h"
#include "compiler/semantic/generics/GenericMethodBundleSpecializations.h"
#include "compiler/semantic/generics/GenericMethodCacheLock.h"
#include "compiler/semantic/generics/GenericMethodResolution.h"
#include "compiler/semantic/generics/GenericThreadState.h"
#include "compiler/semantic/generics/GenericTypeMatching.h"
#include "compiler/semantic/generics/SpecializationKeys.h"
#include "compiler/semantic/generics/SpecializationSymbols.h"
#include "compiler/semantic/generics/TemplateSource.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/sources/InMemorySourceRegistry.h"
#include "compiler/sources/SourceContents.h"
#include "compiler/sources/SourceManager.h"
#include "compiler/base/CompilerException.h"
#include "compiler/base/Settings.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace zolv::compiler {

namespace bundle_cache_detail {

namespace fs = std::filesystem;

constexpr const char *failedToGeneratePrefix = "Failed to generate generic method bundle for ";
constexpr const char *noRequestedSpecializationPrefix = "Generic method bundle has no requested specialization for ";

// Purely textual: "a/./b/../c.zv" becomes "a/c.zv" without touching the disk, so links are not
// resolved and the file need not exist. It makes the keys of usedGenericMethodBundles; insert and
// erase must both go through it or they would miss each other.
std::string lexicallyNormal(const std::string &path) { return fs::path(path).lexically_normal().string(); }

// The bundle's text as it is now: a text that lives only in memory (a
// generated-source scope, an editor), else the file read afresh, since
// another process may have replaced it after this process last published
// it. A changed file replaces this process's published copy, so that
// readers without the lock see it too.
bool readBundleTextNow(const std::string &path, std::string &text) {
  const std::optional<InMemorySource> record = findInMemorySourceRecord(path);
  // A record marked as published is a copy of the file and may be older than it, so it falls
  // through to the read below. An unpublished one is itself the current text.
  if (record && record->contents && !record->publishedToDisk) {
    text = record->contents->text;
    return true;
  }
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives false with text untouched; an empty file is a successful
  // read of "".
  if (!in) return false;
  std::ostringstream contents;
  contents << in.rdbuf();
  if (in.bad()) return false;
  text = contents.str();
  if (record && record->contents && record->contents->text != text) registerInMemorySource(path, text, true, false);
  return true;
}

// An unreadable file does not throw: the result has nothing but its path filled in here.
GenericMethodBundle readBundleNow(const std::string &path) {
  std::string text;
  if (!readBundleTextNow(path, text)) {
    GenericMethodBundle unreadable;
    unreadable.path = path;
    return unreadable;
  }
  return parseGenericMethodBundle(text, path);
}

// Two bundles are the same when owner, type arguments, parameter types and caller unit agree. The
// lists compare in order and as text, so {"A", "B"} does not match {"B", "A"}. Callers are
// compared by canonical path, since the same unit may be recorded under another spelling.
bool bundleMatches(const GenericMethodBundle &bundle, const std::string &ownerKey,
                   const std::vector<std::string> &typeArguments, const std::vector<std::string> &parameterTypes,
                   const std::string &caller) {
  SourceManager &sources = SourceManager::instance();
  return bundle.valid && bundle.owner == ownerKey && bundle.typeArguments == typeArguments &&
         bundle.parameterTypes == parameterTypes &&
         sources.canonicalPath(bundle.callerSourceUnit) == sources.canonicalPath(caller);
}

// The lock of a bundle: waited for when the thread holds no other bundle
// lock, else only taken when it is free (null then).
std::unique_ptr<GenericMethodCacheLock> lockBundleWithoutCycles(const std::string &path) {
  // Waiting while holding a lock could deadlock: one thread holds A and waits for B while another
  // holds B and waits for A. So a thread waits only when it holds none, and otherwise has to cope
  // with null.
  if (heldGenericMethodCacheLocks() == 0) return std::make_unique<GenericMethodCacheLock>(path);
  return GenericMethodCacheLock::tryAcquire(path);
}

// A bundle request put off because its lock was busy while the thread held
// another bundle's lock.
struct DeferredBundleRequest {
  // Fields hold values or shared pointers, not references, because the request is replayed after
  // the call that made it has returned.
  std::shared_ptr<Context> context;
  std::string owner;
  std::vector<std::string> typeArguments;
  std::vector<std::string> parameterTypes;
  std::vector<std::string> callArgumentTypes;
  std::vector<std::string> callArgumentNames;
  TokenPtr token;
  // Empty when the request named no specialisation; the replay then passes a null pointer.
  std::optional<SpecializedGenericMethod> requested;
};

struct DeferredBundles {
  // Oldest first: the flush takes from the front, new requests are appended at the back.
  std::vector<DeferredBundleRequest> requests;
  // True while a flush runs on this thread, so that the generate calls it makes do not start a
  // nested one.
  bool flushing = false;
};

// One queue per thread, made on first use, so it needs no locking. A request can only be written
// by the thread that deferred it, and the queue goes away with that thread.
DeferredBundles &deferredBundles() {
  thread_local DeferredBundles deferred;
  return deferred;
}

// Steps 1.-3. of registering an entry loaded from (or written to) a bundle.
void registerBundleEntry(const std::shared_ptr<Context> &context, const TokenPtr &token,
                         const GenericMethodSpecializationEntry &entry, const std::string &bundlePath) {
  ClassLoader::registerSymbolSource(entry.spec.symbolName, bundlePath);
  const GenericMethodDeclaration &declaration = entry.declaration;
  auto &cache = genericThreadState().resolvedGenericMethodSpecializations;
  // Stored twice: once without type arguments, for a lookup that knows just the parameter types,
  // and once with them, for a call that spells them out. Both keys take the caller unit, as a
  // bundle belongs to one caller. Registering again under the same key replaces the earlier entry.
  cache[genericMethodSpecializationKey(entry.owner, declaration.name, declaration.isStatic, entry.spec.parameterTypes,
                                       {}, entry.callerSourceUnit)] = entry;
  cache[genericMethodSpecializationKey(entry.owner, declaration.name, declaration.isStatic, entry.spec.parameterTypes,
                                       entry.typeArguments, entry.callerSourceUnit)] = entry;
  addGenericMethodIndexEntry(entry.owner, declaration.name, declaration.isStatic, entry);
  registerCollectionSiblingKeys(context, token, entry.owner, declaration.name, declaration.isStatic, entry);
}

// The call's argument types bound to the declaration's parameters; nullopt
// when they do not fit it.
std::optional<std::vector<std::string>> boundCallArguments(const std::vector<std::string> &types,
                                                           const std::vector<std::string> &names,
                                                           const GenericMethodDeclaration &declaration,
                                                           const TokenPtr &token) {
  const GenericCallableParameters callable = GenericCallableParameters::of(declaration);
  ArgumentBinding binding;
  // A bad fit can show in two ways: this test returns false, or the matching below throws a
  // CompilerException. Both become nullopt, because a candidate that does not fit is an ordinary
  // outcome here and not an error in the program. Other exceptions propagate.
  if (!genericCallArgumentsFit(names, callable, binding)) return std::nullopt;
  try {
    return matchGenericCallArguments(types, names, callable, token);
  } catch (const CompilerException &) {
    return std::nullopt;
  }
}

// Step 6 of loading: the entry also answers calls of this shape when exactly
// one generic method of that name accepts them.
void addCallShapeKey(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &ownerKey,
                     const SpecializedGenericMethod &record, const GenericMethodSpecializationEntry &entry,
                     const std::vector<std::string> &types, std::vector<std::string> names) {
  // Makes names run parallel to types. With types {"Int", "Text"} and names {"a"}, names becomes
  // {"a", ""}, where the empty name means a positional argument; surplus names are cut.
  names.resize(types.size());
  const auto bound = boundCallArguments(types, names, record.declaration, token);
  // The specialisation itself must accept the call before its neighbours are asked. The size test
  // comes before the type test, so the two lists handed on have the same length.
  if (!bound || bound->size() != record.spec.parameterTypes.size() ||
      !argumentTypesFit(record.spec.parameterTypes, *bound, context)) {
    return;
  }
  // Counts the overloads that accept the call. If two accept one Int argument, the count reaches 2
  // and no key is stored, since a cached answer would bypass the choice between them. Counting
  // stops at 2 because further matches cannot change the outcome.
  int accepting = 0;
  for (const GenericMethodDeclaration &declaration :
       genericMethodDeclarationsOfOwner(context, ownerKey, record.declaration.name)) {
    if (declaration.isStatic != record.spec.isStatic) continue;
    const auto fitted = boundCallArguments(types, names, declaration, token);
    if (!fitted) continue;
    try {
      if (!argumentTypesFitParameters(declaration.parameterTypes, *fitted, declaration.genericParameters, context,
                                      token)) {
        continue;
      }
    } catch (const CompilerException &) {
      // A neighbouring overload whose check throws counts as not accepting; it must not fail the
      // call being compiled.
      continue;
    }
    if (++accepting == 2) break;
  }
  if (accepting != 1) return;
  // The key holds call descriptors such as "#:Int" or "sep=Text" in place of parameter types, so a
  // later call of the same shape finds the entry directly.
  genericThreadState().resolvedGenericMethodSpecializations[genericMethodSpecializationKey(
      ownerKey, record.declaration.name, record.spec.isStatic, callArgumentDescriptors(types, names), {},
      entry.callerSourceUnit)] = entry;
}

// The owner's package as a folder path ("" without a package).
std::string packageFolderOf(const std::string &ownerKey) {
  // For "a.b.C" the last dot splits off "C", and "a.b" becomes "a/b".
  const std::size_t dot = ownerKey.rfind('.');
  if (dot == std::string::npos) return {};
  std::string package = ownerKey.substr(0, dot);
  std::replace(package.begin(), package.end(), '.', '/');
  return package;
}

// An owner whose source cannot be found gives "", for which isFileNewerThan answers false. Such a
// bundle is therefore not skipped on the owner's account, and the scan goes on instead of failing.
std::string guardedClassSource(const std::string &owner, const std::shared_ptr<Context> &context,
                               const TokenPtr &token) {
  try {
    return ClassLoader::sourceFileForClass(owner, context, token);
  } catch (const std::exception &) {
    return {};
  }
}

// The cache folders to scan, sorted, each once; none when the cache home
// cannot be used (generation reports that).
std::vector<std::string> bundleCacheDirectories() {
  std::vector<std::string> directories;
  try {
    Settings &runtime = settings();
    directories.push_back(runtime.standardLibraryCacheDirectory());
    directories.push_back(runtime.genericsCacheDirectory());
  } catch (const std::exception &) {
    // Drops a folder that was already added too, so a scan covers both caches or neither.
    return {};
  }
  // std::unique only removes neighbours, so the sort has to come first. It also fixes the scan
  // order, and when both settings name the same folder its bundles are loaded once.
  std::sort(directories.begin(), directories.end());
  directories.erase(std::unique(directories.begin(), directories.end()), directories.end());
  return directories;
}

// One bundle file met by the scan (steps 5.1-5.6).
void loadScannedBundle(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &ownerKey,
                       const std::string &caller, const std::vector<GenericMethodDeclaration> &declarations,
                       const std::string &file) {
  SourceManager &sources = SourceManager::instance();
  const GenericMethodBundle bundle = readGenericMethodBundle(file);
  // The scan chose the file by the start of its name; the owner written inside decides whether it
  // belongs here.
  if (!bundle.valid || bundle.owner != ownerKey) return;
  // A bundle with no usable caller path is open to any caller, otherwise the paths must agree. The
  // caller parameter has to be canonical already, which findBundlesForCaller sees to.
  const std::string recordedCaller = sources.canonicalPath(bundle.callerSourceUnit);
  if (!recordedCaller.empty() && recordedCaller != caller) return;
  // A bundle older than the owner's source or the caller unit may describe outdated code and is
  // passed over. Equal write times do not count as older.
  if (isFileNewerThan(guardedClassSource(bundle.owner, context, token), file) ||
      isFileNewerThan(bundle.callerSourceUnit, file)) {
    return;
  }
  // isFileNewerThan also answers false for a file that is gone, so a vanished caller unit needs
  // this test of its own. A unit that lives in memory counts as present.
  if (!bundle.callerSourceUnit.empty() && !findInMemorySource(bundle.callerSourceUnit)) {
    const SourceManager::StatusSnapshot status = sources.status(bundle.callerSourceUnit);
    if (!status.exists || !status.isRegularFile) return;
  }
  // A bare header names no symbols. The specialisations are then worked out from the recorded
  // types, registered, and written into the file, so that later readers find them as blocks.
  if (bundle.specializations.empty()) {
    const std::vector<SpecializedGenericMethod> records = specializationsMatchingParameterTypes(
        context, ownerKey, bundle.typeArguments, bundle.parameterTypes, token, file);
    for (const SpecializedGenericMethod &record : records) {
      registerBundleEntry(context, token,
                          {record.spec, record.declaration, ownerKey, record.typeArguments, record.memberStem,
                           bundle.callerSourceUnit},
                          file);
    }
    // Only under the bundle's lock, after reading it again: another
    // process may have added blocks since. A busy lock skips the rewrite.
    if (records.empty()) return;
    const std::unique_ptr<GenericMethodCacheLock> lock = GenericMethodCacheLock::tryAcquire(file);
    if (!lock) return;
    const GenericMethodBundle current = readBundleNow(file);
    // The file must still be the same bundle and still have no blocks. If another process has
    // filled it meanwhile, its text stands; the entries registered above stay in the caches either
    // way.
    if (!bundleMatches(current, ownerKey, bundle.typeArguments, bundle.parameterTypes, bundle.callerSourceUnit) ||
        !current.specializations.empty()) {
      return;
    }
    rewriteGenericMethodBundle(file, ownerKey, bundle.typeArguments, bundle.parameterTypes, records);
    return;
  }
  for (const GenericMethodSpecialization &block : bundle.specializations) {
    // The name alone does not tell overloads apart, so the overload index and the static flag must
    // match as well. A block without a matching declaration is skipped while the others still
    // load.
    const auto declaration = std::find_if(declarations.begin(), declarations.end(), [&](const auto &d) {
      return d.name == block.name && d.overloadIndex == block.overload && d.isStatic == block.isStatic;
    });
    if (declaration == declarations.end()) continue;
    GenericMethodSpecializationEntry entry;
    entry.declaration = *declaration;
    GenericFunctionSpec &spec = entry.spec;
    spec.parameterNames = declaration->parameterNames;
    spec.notnullFlags = declaration->notnullBits;
    spec.passingModes.assign(declaration->passingModes.begin(), declaration->passingModes.end());
    // A default that names the method's type parameters builds with the
    // bundle's arguments, as in a specialisation typed from the source.
    spec.defaultValues = substituteTypeParametersInDefaults(declaration->defaultValues,
                                                            genericParameterNamesOf(*declaration), bundle.typeArguments);
    // Runs after the declaration's values are in place, so that where both set a field, the
    // block's recorded signature holds.
    applyBundleBlockSignature(block, spec);
    spec.isNative = false;
    entry.owner = ownerKey;
    entry.typeArguments = bundle.typeArguments;
    entry.callerSourceUnit = bundle.callerSourceUnit;
    registerBundleEntry(context, token, entry, file);
  }
}

// Writes what was deferred once the thread holds no bundle lock.
class DeferredFlushGuard {
public:
  // The destructor clears the flag on every way out, also when a request throws; a flag left set
  // would stop all later flushes of this thread. Copying is ruled out because the first copy to
  // die would clear it too early.
  DeferredFlushGuard() { deferredBundles().flushing = true; }
  DeferredFlushGuard(const DeferredFlushGuard &) = delete;
  DeferredFlushGuard &operator=(const DeferredFlushGuard &) = delete;
  ~DeferredFlushGuard() { deferredBundles().flushing = false; }
};

}  // namespace bundle_cache_detail

// Returns the bundle's path even when the writing was only deferred, so a returned path does not
// prove that the file is complete yet. A null requested means that the bundle's own declarations
// must be enough.
std::string generateGenericMethodBundle(const std::shared_ptr<Context> &context, const std::string &owner,
                                        const std::vector<std::string> &typeArguments,
                                        const std::vector<std::string> &parameterTypes,
                                        const std::vector<std::string> &callArgumentTypes,
                                        const std::vector<std::string> &callArgumentNames, const TokenPtr &token,
                                        const SpecializedGenericMethod *requested) {
  using namespace bundle_cache_detail;
  // The bundle's lock, from the first look at the file to its rewrite.
  const std::string lockPath = genericMethodBundlePath(owner, typeArguments, parameterTypes, context, token);
  if (lockPath.empty()) {
    throw CompilerException(token, failedToGeneratePrefix + owner, CompilerException::GeneralErrorKind);
  }
  std::string path;
  {
    // This block ends the lock's life before the flush below. The flush does nothing while the
    // thread holds a bundle lock, so with this lock still alive the queue would stay unwritten.
    std::unique_ptr<GenericMethodCacheLock> lock = lockBundleWithoutCycles(lockPath);
    if (!lock) {
      // Busy while this thread holds another bundle: written later. The
      // symbol does not depend on the file, so the caller goes on with it.
      DeferredBundleRequest deferred{context,           owner, typeArguments, parameterTypes, callArgumentTypes,
                                     callArgumentNames, token, std::nullopt};
      // The pointer need not outlive this call, so the specialisation is copied. Its symbol is
      // tied to the bundle now, ahead of the write, so that a lookup by symbol already leads to
      // the file.
      if (requested) {
        deferred.requested = *requested;
        ClassLoader::registerSymbolSource(requested->spec.symbolName, lockPath);
      }
      deferredBundles().requests.push_back(std::move(deferred));
      ClassLoader::recordSourceUse(lockPath);
      return lockPath;
    }
    // The header has to come first: findBundleSpecialization reads the file back and takes the
    // caller unit from it.
    if (!ensureGenericMethodBundleHeader(owner, typeArguments, parameterTypes, context, token, path)) {
      throw CompilerException(token, failedToGeneratePrefix + owner, CompilerException::GeneralErrorKind);
    }
    findBundleSpecialization(context, owner, typeArguments, parameterTypes, callArgumentTypes, callArgumentNames, path,
                             token, requested);
    ClassLoader::recordSourceUse(path);
  }
  flushDeferredGenericMethodBundles();
  return path;
}

// Makes sure that a bundle with this identity exists, leaving the specialisations of a matching
// one alone. Call it under the bundle's lock, since it reads, compares and then writes. On return
// path holds the bundle's path, or is empty when none could be formed.
bool ensureGenericMethodBundleHeader(const std::string &owner, const std::vector<std::string> &typeArguments,
                                     const std::vector<std::string> &parameterTypes,
                                     const std::shared_ptr<Context> &context, const TokenPtr &token,
                                     std::string &path) {
  using namespace bundle_cache_detail;
  const std::string ownerKey = genericMethodOwnerKey(context, token, owner);
  std::string caller;
  path = genericMethodBundlePath(ownerKey, typeArguments, parameterTypes, context, token, &caller);
  if (path.empty()) return false;
  const std::string header = writeGenericMethodBundleHeader(ownerKey, typeArguments, parameterTypes, caller, nullptr);
  // An empty text means that the values cannot be written down, for example because one holds a
  // line break.
  if (header.empty()) return false;
  // A matching bundle stays as it is, with its specialisations; in a
  // generated-source scope too, where it lives in memory.
  std::string text;
  // The plain comparison settles a bare header without parsing. A bundle with blocks differs from
  // it and is parsed, so that only its identity is compared.
  if (readBundleTextNow(path, text) &&
      (text == header || bundleMatches(parseGenericMethodBundle(text, path), ownerKey, typeArguments, parameterTypes,
                                       caller))) {
    return true;
  }
  // Within a generated-source scope the header is kept in memory and the disk is left alone;
  // otherwise the call answers false and the file is published.
  if (registerScopedInMemorySource(path, header)) return true;
  // A missing or foreign file gets the bare header.
  std::string error;
  return publishGeneratedSource(path, header, &error);
}

// Rebuilds what the file declares, adds the requested specialisation, registers all of them for
// this thread and writes the file back. The caller must hold the bundle's lock, because the
// rewrite rests on the text read here.
void findBundleSpecialization(const std::shared_ptr<Context> &context, const std::string &owner,
                              const std::vector<std::string> &typeArguments,
                              const std::vector<std::string> &parameterTypes,
                              const std::vector<std::string> &callArgumentTypes,
                              const std::vector<std::string> &callArgumentNames, const std::string &bundlePath,
                              const TokenPtr &token, const SpecializedGenericMethod *requested) {
  using namespace bundle_cache_detail;
  // Once per thread unless a specialisation is asked for.
  const std::string ownerKey = genericMethodOwnerKey(context, token, owner);
  // The path is marked even when a specialisation is requested, so that a later plain load on this
  // thread returns at once.
  const bool firstLoad = genericThreadState().usedGenericMethodBundles.insert(lexicallyNormal(bundlePath)).second;
  if (!requested && !firstLoad) return;
  // What the file declares, then the requested one.
  const GenericMethodBundle bundle = readBundleNow(bundlePath);
  // Without a valid bundle there is no recorded caller, so it is taken from the context.
  const std::string caller = bundle.valid ? bundle.callerSourceUnit : resolveCallerSourceUnit(context, token);
  std::vector<SpecializedGenericMethod> records;
  materializeBundleSpecializations(context, ownerKey, typeArguments, bundle, token, "", records);
  // Matched by symbol: the file may already declare the requested specialisation, and adding it
  // again would put two records of one symbol into the rewrite.
  if (requested && std::none_of(records.begin(), records.end(), [&](const SpecializedGenericMethod &record) {
        return record.spec.symbolName == requested->spec.symbolName;
      })) {
    records.push_back(*requested);
  }
  // Can only happen without a request, as a requested specialisation is in the list by now.
  if (records.empty()) {
    throw CompilerException(token, noRequestedSpecializationPrefix + ownerKey, CompilerException::GeneralErrorKind);
  }
  // Into the thread's caches.
  for (const SpecializedGenericMethod &record : records) {
    const GenericMethodSpecializationEntry entry{record.spec,         record.declaration, ownerKey,
                                                 record.typeArguments, record.memberStem, caller};
    registerBundleEntry(context, token, entry, bundlePath);
    if (!callArgumentTypes.empty()) {
      addCallShapeKey(context, token, ownerKey, record, entry, callArgumentTypes, callArgumentNames);
    }
  }
  // On disk the bundle only grows.
  rewriteGenericMethodBundle(bundlePath, ownerKey, typeArguments, parameterTypes, records);
}

GenericMethodBundle readGenericMethodBundleNow(const std::string &path) { return bundle_cache_detail::readBundleNow(path); }

// Call it with the bundle's lock held. The new text is built from the given records alone and
// blocks already in the file are not merged in, so the caller has to pass those along, as
// findBundleSpecialization does.
void rewriteGenericMethodBundle(const std::string &path, const std::string &ownerKey,
                                const std::vector<std::string> &typeArguments,
                                const std::vector<std::string> &parameterTypes,
                                const std::vector<SpecializedGenericMethod> &records) {
  using namespace bundle_cache_detail;
  const GenericMethodBundle bundle = readBundleNow(path);
  // An empty list must not wipe out blocks that are already there.
  if (records.empty() && !bundle.specializations.empty()) return;
  // The caller unit comes from the file itself, so a rewrite keeps the bundle with the caller it
  // was made for.
  const std::string text =
      writeGenericMethodBundleHeader(ownerKey, typeArguments, parameterTypes, bundle.callerSourceUnit, &records);
  if (text.empty()) throw std::runtime_error("Generic method bundle values may not hold a line break: " + path);
  // Written only when the text changes, so the write time moves only then.
  if (registerScopedInMemorySource(path, text)) return;
  std::string current;
  // loadScannedBundle compares the bundle's write time with its sources. Touching an unchanged
  // bundle could make an outdated one look fresh.
  if (readBundleTextNow(path, current) && current == text) return;
  std::string error;
  if (!publishGeneratedSource(path, text, &error)) throw std::runtime_error(error);
}

// Loads the bundles that the cache folders already hold for this owner and caller. A null context
// or an empty owner does nothing.
void findBundlesForCaller(const std::shared_ptr<Context> &context, const std::string &owner, const TokenPtr &token) {
  using namespace bundle_cache_detail;
  if (!context || owner.empty()) return;
  const std::string ownerKey = genericMethodOwnerKey(context, token, owner);
  if (ownerKey.empty()) return;
  const std::string caller = SourceManager::instance().canonicalPath(resolveCallerSourceUnit(context, token));
  // The pair is marked before the scan, under a key like "a.b.C|caller:/src/Main.zv". A nested
  // request for the same pair returns at once, and a scan that finds nothing is not repeated on
  // this thread.
  if (!genericThreadState().scannedBundleOwners.insert(ownerKey + "|caller:" + caller).second) return;
  // For the owner a.b.C this looks for a/b/C__GM_*.zv below each cache folder.
  const std::string prefix = simpleNameAfterLastDot(ownerKey) + "__GM_";
  const std::vector<GenericMethodDeclaration> declarations = genericMethodDeclarationsOfOwner(context, ownerKey);
  if (declarations.empty()) return;
  // The owner's package folder in each cache directory; no links.
  const std::string package = packageFolderOf(ownerKey);
  for (const std::string &directory : bundleCacheDirectories()) {
    fs::path folder(directory);
    if (!package.empty()) folder /= package;
    std::error_code error;
    // symlink_status does not follow a link, so a package folder that is itself a link is not seen
    // as a directory and is passed over, like one that does not exist.
    const fs::file_status status = fs::symlink_status(folder, error);
    if (error || !fs::is_directory(status)) continue;
    // Its bundle files; an entry that cannot be read ends the folder.
    std::vector<std::string> files;
    fs::directory_iterator entries(folder, error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
      const fs::directory_entry &entry = *entries;
      const bool regular = entry.is_regular_file(error);
      if (error) break;
      const fs::path &path = entry.path();
      if (regular && path.extension() == ".zv" && path.filename().string().starts_with(prefix)) {
        files.push_back(path.string());
      }
    }
    // Loading waits until the iteration is over, because it may rewrite bundles in this very
    // folder and so disturb the iterator. Files collected before a read error are still loaded.
    for (const std::string &file : files) loadScannedBundle(context, token, ownerKey, caller, declarations, file);
  }
}

// Sees to it that the symbol of a known entry gets defined: by the unit being compiled if that can
// take it, else by a bundle, which is generated when none declares it. The entry's spec is
// returned unchanged.
GenericFunctionSpec ensureSpecializationInBundle(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                                 const GenericMethodSpecializationEntry &entry,
                                                 const std::vector<std::string> &callArgumentTypes,
                                                 const std::vector<std::string> &callArgumentNames) {
  using namespace bundle_cache_detail;
  // The unit being compiled may define it itself.
  const bool available = materializeSpecializationInCurrentUnit(
      context, token, entry.owner, entry.owner, entry.declaration, nullptr, entry.typeArguments,
      entry.spec.parameterTypes, entry.spec.returnType, entry.spec);
  // The bundle recorded for the symbol, and whether it still declares it.
  const std::string &symbol = entry.spec.symbolName;
  std::string file = ClassLoader::sourceFileForSymbol(symbol);
  bool undeclared = false;
  if (!file.empty() && !symbol.empty()) {
    const GenericMethodBundle bundle = readGenericMethodBundle(file);
    // Only a valid bundle can be said to lack the symbol. A recorded file that is no bundle may
    // define it in another way and is not counted as undeclared.
    undeclared = bundle.valid && std::none_of(bundle.specializations.begin(), bundle.specializations.end(),
                                              [&](const GenericMethodSpecialization &s) { return s.symbol == symbol; });
  }
  // Otherwise a bundle must declare it.
  if (!available) {
    // A bundle is needed in three cases: no file is recorded, the recorded bundle lacks the
    // symbol, or the file is gone from both memory and disk.
    bool missing = file.empty() || undeclared;
    if (!missing && !findInMemorySource(file)) {
      const SourceManager::StatusSnapshot status = SourceManager::instance().status(file);
      missing = !status.exists || !status.isRegularFile;
    }
    if (missing) {
      // Takes back the thread's mark that this bundle is loaded, so the generation below counts as
      // a first load. The path must be normalised as in findBundleSpecialization, or the erase
      // would miss.
      genericThreadState().usedGenericMethodBundles.erase(lexicallyNormal(
          genericMethodBundlePath(entry.owner, entry.typeArguments, entry.spec.parameterTypes, context, token)));
      // A local is enough, since a deferred request takes its own copy.
      const SpecializedGenericMethod requested{entry.declaration, nullptr, entry.spec, entry.typeArguments, ""};
      file = generateGenericMethodBundle(context, entry.owner, entry.typeArguments, entry.spec.parameterTypes,
                                         callArgumentTypes, callArgumentNames, token, &requested);
      ClassLoader::registerSymbolSource(symbol, file);
    }
  }
  if (!file.empty()) ClassLoader::recordSourceUse(file);
  return entry.spec;
}

// True only when a was saved strictly later than b: times 200 and 100 give true, 100 and 100 give
// false. An empty path, a missing or irregular file, or an unreadable time also gives false, so
// false alone does not prove that b is up to date.
bool isFileNewerThan(const std::string &a, const std::string &b) {
  if (a.empty() || b.empty()) return false;
  SourceManager &sources = SourceManager::instance();
  const SourceManager::StatusSnapshot first = sources.status(a);
  const SourceManager::StatusSnapshot second = sources.status(b);
  if (!first.exists || !first.isRegularFile || !second.exists || !second.isRegularFile) return false;
  std::int64_t firstTime = 0;
  std::int64_t secondTime = 0;
  if (!sources.lastWriteTime(a, firstTime) || !sources.lastWriteTime(b, secondTime)) return false;
  return firstTime > secondTime;
}

// Types {"Int", "Text"} with names {"", "sep"} give {"#:Int", "sep=Text"}. The name list may be
// shorter than the types; arguments beyond its end count as positional. The "#:" mark keeps a call
// shape apart from a key made of plain parameter types.
std::vector<std::string> callArgumentDescriptors(const std::vector<std::string> &callArgumentTypes,
                                                 const std::vector<std::string> &callArgumentNames) {
  std::vector<std::string> descriptors;
  descriptors.reserve(callArgumentTypes.size());
  for (std::size_t i = 0; i < callArgumentTypes.size(); ++i) {
    const bool named = i < callArgumentNames.size() && !callArgumentNames[i].empty();
    descriptors.push_back(named ? callArgumentNames[i] + "=" + callArgumentTypes[i] : "#:" + callArgumentTypes[i]);
  }
  return descriptors;
}

void flushDeferredGenericMethodBundles() {
  using namespace bundle_cache_detail;
  DeferredBundles &deferred = deferredBundles();
  // Either a flush further up the stack is already emptying the queue, or a lock is held and a
  // busy bundle could only be deferred again.
  if (deferred.flushing || heldGenericMethodCacheLocks() != 0) return;
  const DeferredFlushGuard flushing;
  while (!deferred.requests.empty()) {
    // A copy: the request stays queued when it fails, and writing it may
    // defer further requests (appended at the back).
    const DeferredBundleRequest request = deferred.requests.front();
    // No bundle lock is held here, so this call waits for its lock instead of deferring the same
    // request once more. The flush at its end returns at the flushing flag.
    generateGenericMethodBundle(request.context, request.owner, request.typeArguments, request.parameterTypes,
                                request.callArgumentTypes, request.callArgumentNames, request.token,
                                request.requested ? &*request.requested : nullptr);
    // Removed only after success: an exception leaves the request at the front for the next flush.
    // Since new requests join at the back, the first element is still the one just written.
    deferred.requests.erase(deferred.requests.begin());
  }
}

// For callers that cannot let an exception out. The first failure ends the flush, so the requests
// behind the failing one stay queued too.
void writeDeferredGenericMethodBundlesNoThrow() noexcept {
  try {
    flushDeferredGenericMethodBundles();
  } catch (...) {
    // Left queued; the bundle reports the missing symbol when it is compiled.
  }
}

// Counts the calling thread's queue only; requests deferred by other threads do not show here.
std::size_t deferredGenericMethodBundleCount() { return bundle_cache_detail::deferredBundles().requests.size(); }

}  // namespace zolv::compiler
