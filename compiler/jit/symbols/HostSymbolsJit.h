// The two LLVM uses of the host runtime symbol table. LLVM-free header.
#pragma once

namespace llvm::orc {
class LLJIT;
}

namespace zolv::compiler {

// Defines every entry as an absolute, exported symbol of the JIT's main
// dynamic library. Throws std::runtime_error "Failed to register Zolv host
// runtime symbols in LLVM JIT: " + LLVM's message.
void defineHostSymbolsInJitDylib(llvm::orc::LLJIT &jit);

// Adds every entry to LLVM's process-wide table of explicitly registered
// symbols. Called once per process, inside the native-target initialisation.
void registerHostSymbolsWithProcess();

} // namespace zolv::compiler
