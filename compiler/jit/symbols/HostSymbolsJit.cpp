#include "compiler/jit/symbols/HostSymbolsJit.h"

#include "compiler/jit/symbols/HostSymbolTable.h"

#include <llvm/ExecutionEngine/Orc/AbsoluteSymbols.h>
#include <llvm/ExecutionEngine/Orc/LLJIT.h>
#include <llvm/ExecutionEngine/Orc/ObjectFileInterface.h>
#include <llvm/ExecutionEngine/Orc/Shared/OrcError.h>
#include <llvm/Support/DynamicLibrary.h>
#include <llvm/Support/MemoryBuffer.h>

#include <stdexcept>
#include <string_view>

namespace zolv::compiler {
namespace host_symbols_jit_detail {

// The address of the table entry behind a JIT (mangled) name: the data
// layout's global prefix, when it has one, comes first.
void *hostAddressOfMangledName(llvm::StringRef mangled, char globalPrefix) {
  if (globalPrefix != '\0') {
    if (!mangled.starts_with(std::string_view(&globalPrefix, 1))) return nullptr;
    mangled = mangled.drop_front();
  }
  return hostRuntimeSymbolAddress(std::string_view(mangled.data(), mangled.size()));
}

class HostSymbolGenerator final : public llvm::orc::DefinitionGenerator {
public:
  explicit HostSymbolGenerator(char globalPrefix) : globalPrefix_(globalPrefix) {}

  llvm::Error tryToGenerate(llvm::orc::LookupState &, llvm::orc::LookupKind, llvm::orc::JITDylib &dylib,
                            llvm::orc::JITDylibLookupFlags, const llvm::orc::SymbolLookupSet &names) override {
    llvm::orc::SymbolMap found;
    for (const auto &[name, flags] : names) {
      if (void *address = hostAddressOfMangledName(*name, globalPrefix_)) {
        found[name] = {llvm::orc::ExecutorAddr::fromPtr(address), llvm::JITSymbolFlags::Exported};
      }
    }
    if (found.empty()) return llvm::Error::success();
    return dylib.define(llvm::orc::absoluteSymbols(std::move(found)));
  }

private:
  char globalPrefix_;
};

} // namespace host_symbols_jit_detail

void defineHostSymbolsInJitDylib(llvm::orc::LLJIT &jit) {
  jit.getMainJITDylib().addGenerator(
      std::make_unique<host_symbols_jit_detail::HostSymbolGenerator>(jit.getDataLayout().getGlobalPrefix()));
}

llvm::Error addObjectFileToJitDylib(llvm::orc::LLJIT &jit, llvm::orc::JITDylib &dylib,
                                    std::unique_ptr<llvm::MemoryBuffer> object) {
  return addObjectFileUnderTracker(jit, *dylib.getDefaultResourceTracker(), std::move(object));
}

llvm::Error addObjectFileUnderTracker(llvm::orc::LLJIT &jit, llvm::orc::ResourceTracker &tracker,
                                      std::unique_ptr<llvm::MemoryBuffer> object) {
  llvm::orc::JITDylib &dylib = tracker.getJITDylib();
  if (!object) return llvm::createStringError("unable to read object file");
  auto interface = llvm::orc::getObjectFileInterface(jit.getExecutionSession(), object->getMemBufferRef());
  if (!interface) return interface.takeError();
  // Each table name the object defines gets the host's definition in the
  // library first, as if the whole table were defined there: adding the
  // object then refuses a strong definition of it and discards a weak one.
  const char prefix = jit.getDataLayout().getGlobalPrefix();
  for (const auto &entry : interface->SymbolFlags) {
    void *host = host_symbols_jit_detail::hostAddressOfMangledName(*entry.first, prefix);
    if (host == nullptr) continue;
    llvm::orc::SymbolMap hostDefinition;
    hostDefinition[entry.first] = {llvm::orc::ExecutorAddr::fromPtr(host), llvm::JITSymbolFlags::Exported};
    if (llvm::Error error = dylib.define(llvm::orc::absoluteSymbols(std::move(hostDefinition)))) {
      // Already defined by an earlier lookup or object: nothing to add.
      if (llvm::Error other = llvm::handleErrors(std::move(error), [](const llvm::orc::DuplicateDefinition &) {})) {
        return other;
      }
    }
  }
  return jit.getObjLinkingLayer().add(llvm::orc::ResourceTrackerSP(&tracker), std::move(object),
                                      std::move(*interface));
}

void registerHostSymbolsWithProcess() {
  for (const HostSymbolEntry &entry : hostRuntimeSymbols()) llvm::sys::DynamicLibrary::AddSymbol(entry.name, entry.address);
}

} // namespace zolv::compiler
