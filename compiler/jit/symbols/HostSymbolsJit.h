// The LLVM uses of the host runtime symbol table. LLVM-free header.
#pragma once

#include <memory>

namespace llvm {
class Error;
class MemoryBuffer;
} // namespace llvm

namespace llvm::orc {
class JITDylib;
class LLJIT;
class ResourceTracker;
} // namespace llvm::orc

namespace zolv::compiler {

// Makes every entry an absolute, exported symbol of the JIT's main dynamic
// library. The entries are defined on demand: a definition generator of the
// library defines a name of the table when a lookup first reaches it, so a
// session interns and defines only the names its programs use.
void defineHostSymbolsInJitDylib(llvm::orc::LLJIT &jit);

// Adds an object file to a library of the JIT (main or a unit's own). The
// table's names belong to the host whether or not a lookup has defined them
// yet: an object that defines one of them strongly is refused with LLVM's
// duplicate-definition error ("In <object>, duplicate definition of symbol
// '<name>'"), and a weak definition of one gives way to the host's function.
llvm::Error addObjectFileToJitDylib(llvm::orc::LLJIT &jit, llvm::orc::JITDylib &dylib,
                                    std::unique_ptr<llvm::MemoryBuffer> object);

// The same under a tracker of the library (removing the tracker unloads it).
llvm::Error addObjectFileUnderTracker(llvm::orc::LLJIT &jit, llvm::orc::ResourceTracker &tracker,
                                      std::unique_ptr<llvm::MemoryBuffer> object);

// Adds every entry to LLVM's process-wide table of explicitly registered
// symbols. Called once per process, inside the native-target initialisation.
void registerHostSymbolsWithProcess();

} // namespace zolv::compiler
