#include "compiler/jit/symbols/HostSymbolsJit.h"

#include "compiler/jit/symbols/HostSymbolTable.h"

#include <llvm/ExecutionEngine/Orc/AbsoluteSymbols.h>
#include <llvm/ExecutionEngine/Orc/LLJIT.h>
#include <llvm/ExecutionEngine/Orc/Mangling.h>
#include <llvm/Support/DynamicLibrary.h>

#include <stdexcept>

namespace zolv::compiler {

void defineHostSymbolsInJitDylib(llvm::orc::LLJIT &jit) {
  llvm::orc::MangleAndInterner mangle(jit.getExecutionSession(), jit.getDataLayout());
  llvm::orc::SymbolMap symbols;
  symbols.reserve(hostRuntimeSymbolCount);
  for (const HostSymbolEntry &entry : hostRuntimeSymbols()) {
    symbols[mangle(entry.name)] = {llvm::orc::ExecutorAddr::fromPtr(entry.address), llvm::JITSymbolFlags::Exported};
  }
  if (llvm::Error error = jit.getMainJITDylib().define(llvm::orc::absoluteSymbols(std::move(symbols)))) {
    throw std::runtime_error("Failed to register Zolv host runtime symbols in LLVM JIT: " +
                             llvm::toString(std::move(error)));
  }
}

void registerHostSymbolsWithProcess() {
  for (const HostSymbolEntry &entry : hostRuntimeSymbols()) llvm::sys::DynamicLibrary::AddSymbol(entry.name, entry.address);
}

} // namespace zolv::compiler
