// Per JIT session, the object files loaded into it, and the loaders that add
// object files to a session's main library. An object is added once; only a
// rebuilt generic-method object that adds nothing but duplicable definitions
// is added again. LLVM-free header; every operation is safe from any thread.
#pragma once

#include <string>
#include <unordered_set>

namespace llvm::orc {
class LLJIT;
}

namespace zolv::compiler {

// The calling thread's reason for its last failed object load; cleared
// before each attempt and on success.
std::string &lastObjectLoadError();

// The key an object is recorded under: its canonical path, else its
// lexically normal form; compared byte for byte.
std::string objectRegistryKey(const std::string &objectPath);

// Records that the object (as the artifact store holds it now) is loaded in
// the session; null session or empty key does nothing.
void recordLoadedObject(llvm::orc::LLJIT *session, const std::string &objectPath);

// True when the object need not, or must not, be loaded again: recorded and
// unchanged, an ordinary object whatever its file became, or a rebuilt
// generic-method object that defines nothing new. Throws std::runtime_error
// "Loaded object changed by adding a strong definition: PATH (SYMBOL)" when a
// rebuilt generic-method object adds a definition that is not duplicable.
bool isObjectLoadedInSession(llvm::orc::LLJIT *session, const std::string &objectPath);

// Adds the object file to the session's main library; false with
// lastObjectLoadError set ("unable to read object file" or the JIT's text).
bool addObjectToMainDylib(llvm::orc::LLJIT &session, const std::string &objectPath);

// Every "__zolv_" symbol the objects recorded for the session define (their
// earlier versions included); empty for a null session.
std::unordered_set<std::string> collectLoadedDefinitions(llvm::orc::LLJIT *session);

// Erases every record of the session (its teardown).
void eraseLoadedObjectsOf(llvm::orc::LLJIT *session);

} // namespace zolv::compiler
