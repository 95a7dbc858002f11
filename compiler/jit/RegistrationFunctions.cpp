/*
 * Finds the registration functions that objects list, resolves them in a JITDylib and calls them.
 * The batch path resolves every distinct name in one lookup before it calls the first function,
 * and brackets the calls in a reflection batch. The single-object path looks up and calls one name
 * at a time, without a batch. On a failed lookup both throw, after dropping from the cache the
 * objects whose functions cannot be resolved.
 */
#include "compiler/jit/RegistrationFunctions.h"

#include "compiler/jit/CachedObjects.h"
#include "compiler/jit/DependencySources.h"
#include "compiler/jit/ObjectArtifactStore.h"
#include "compiler/base/SourcePaths.h"
#include "runtime/core/reflection/ReflectionNatives.h"

#include <llvm/ExecutionEngine/Orc/Core.h>
#include <llvm/ExecutionEngine/Orc/LLJIT.h>
#include <llvm/ExecutionEngine/Orc/Mangling.h>

#include <stdexcept>
#include <unordered_set>

namespace zolv::compiler {

namespace registration_functions_detail {

struct RegistrationFunctionRequest {
  std::string objectPath;
  std::string name;
  // The mangled, interned form of the name: the key for the batch lookup and again for finding the
  // address in its result.
  llvm::orc::SymbolStringPtr symbol;
};

// Closes the reflection batch however the calls end.
struct RegistrationBatch {
  RegistrationBatch() { Reflection_beginRegistrationBatch(); }
  ~RegistrationBatch() { Reflection_endRegistrationBatch(); }
  // Not copyable, since a copy's destructor would end the same batch a second time.
  RegistrationBatch(const RegistrationBatch &) = delete;
  RegistrationBatch &operator=(const RegistrationBatch &) = delete;
};

void callRegistration(llvm::orc::ExecutorAddr address) {
  // A null address is skipped, not called.
  if (address) address.toPtr<void (*)()>()();
}

// After a batch that did not link: each object whose own registration
// function cannot be had leaves the cache, so that its unit is compiled
// again next time instead of failing the same way.
// The objects dropped, in request order.
std::vector<std::string> dropUnlinkedObjects(llvm::orc::LLJIT &session, llvm::orc::JITDylib &searched,
                                             const std::vector<RegistrationFunctionRequest> &requests) {
  // The set answers whether an object was dropped already, the vector keeps the order for the
  // message. An object with three unresolved names is dropped and listed once.
  std::unordered_set<std::string> dropped;
  std::vector<std::string> order;
  for (const RegistrationFunctionRequest &request : requests) {
    if (dropped.contains(request.objectPath)) continue;
    // The failed batch does not tell which object is at fault, so each name is looked up again
    // alone. This lookup takes the unmangled name and mangles it itself.
    auto address = session.lookup(searched, request.name);
    if (address) continue;
    // An llvm::Expected holding an error must have it taken and handled before it is destroyed, or
    // builds with LLVM's ABI-breaking checks abort.
    llvm::consumeError(address.takeError());
    dropped.insert(request.objectPath);
    order.push_back(request.objectPath);
    dropCachedObject(request.objectPath);
  }
  return order;
}

// The units whose objects did not link, as the failure names them; empty
// when no object's source can be told.
std::string unlinkedUnitsText(const std::vector<std::string> &objectPaths) {
  std::string units;
  for (const std::string &objectPath : objectPaths) {
    const std::string source = sourcePathOfObject(objectPath).string();
    if (source.empty()) continue;
    units += (units.empty() ? "" : ", ") + displaySourcePath(source);
  }
  // With no unit to name, the caller's message goes straight on to the linker's reason.
  if (units.empty()) return {};
  if (objectPaths.size() == 1)
    return "the compiled object of " + units + " does not link (it left the cache; the next run compiles the unit again): ";
  return "the compiled objects of " + units +
         " do not link (they left the cache; the next run compiles their units again): ";
}

} // namespace registration_functions_detail

namespace rfd = registration_functions_detail;

std::vector<std::string> registrationFunctionNamesOf(const std::string &objectPath) {
  // A version 2 manifest is final even when its list is empty. Otherwise the object is inspected,
  // and when that yields nothing the object counts as having no registration functions.
  if (auto manifest = ObjectArtifactStore::runtimeManifest(objectPath); manifest && manifest->isVersion2) {
    return manifest->registrationFunctions;
  }
  if (auto inspection = ObjectArtifactStore::inspect(objectPath)) return inspection->registrationFunctions;
  return {};
}

void runObjectRegistrationFunctions(llvm::orc::LLJIT &session, const std::vector<std::string> &objectPaths,
                                    llvm::orc::JITDylib *dylib) {
  if (objectPaths.empty()) return;
  // One request per distinct name, for the first object listing it.
  llvm::orc::MangleAndInterner mangle(session.getExecutionSession(), session.getDataLayout());
  std::vector<rfd::RegistrationFunctionRequest> requests;
  std::unordered_set<std::string> seen;
  for (const std::string &objectPath : objectPaths) {
    for (std::string &name : registrationFunctionNamesOf(objectPath)) {
      // A name listed by two objects is requested and called once; a SymbolLookupSet must not hold
      // duplicates either.
      if (!seen.insert(name).second) continue;
      llvm::orc::SymbolStringPtr symbol = mangle(name);
      // The name is moved only after it was mangled above.
      requests.push_back({objectPath, std::move(name), std::move(symbol)});
    }
  }
  if (requests.empty()) return;
  // One lookup materialises everything the functions need.
  llvm::orc::SymbolLookupSet lookupSet;
  for (const rfd::RegistrationFunctionRequest &request : requests) lookupSet.add(request.symbol);
  llvm::orc::JITDylib &searched = dylib != nullptr ? *dylib : session.getMainJITDylib();
  llvm::orc::JITDylibSearchOrder order{{&searched, llvm::orc::JITDylibLookupFlags::MatchAllSymbols}};
  // Names are added as required symbols, so one that is missing or fails to materialise fails the
  // whole lookup, before any registration function has been called.
  auto found = session.getExecutionSession().lookup(order, std::move(lookupSet), llvm::orc::LookupKind::Static,
                                                    llvm::orc::SymbolState::Ready,
                                                    llvm::orc::NoDependenciesToRegister);
  if (!found) {
    const std::string reason = llvm::toString(found.takeError());
    const std::vector<std::string> dropped = rfd::dropUnlinkedObjects(session, searched, requests);
    throw std::runtime_error("Failed to resolve object registration functions: " + rfd::unlinkedUnitsText(dropped) +
                             reason);
  }
  // The calls, inside one batch.
  const rfd::RegistrationBatch batch;
  for (const rfd::RegistrationFunctionRequest &request : requests) {
    const auto symbol = found->find(request.symbol);
    if (symbol == found->end()) {
      throw std::runtime_error("Registration symbol disappeared after batch lookup: " + request.name);
    }
    rfd::callRegistration(symbol->second.getAddress());
  }
}

void resolveRegistrationFunction(llvm::orc::LLJIT &session, const std::string &objectPath,
                                 llvm::orc::JITDylib *dylib) {
  llvm::orc::JITDylib &searched = dylib != nullptr ? *dylib : session.getMainJITDylib();
  for (const std::string &name : registrationFunctionNamesOf(objectPath)) {
    // Lookup and call alternate, so when a later name fails, the functions before it have already
    // run.
    auto address = session.lookup(searched, name);
    if (!address) {
      const std::string reason = llvm::toString(address.takeError());
      dropCachedObject(objectPath);
      throw std::runtime_error("Failed to resolve object registration function '" + name + "' from " + objectPath +
                               ": " + reason);
    }
    rfd::callRegistration(*address);
  }
}

} // namespace zolv::compiler
