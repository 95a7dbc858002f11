// Per JIT session, the object files loaded into it. LLVM-free header.
#pragma once

#include <string>

namespace llvm::orc {
class LLJIT;
}

namespace zolv::compiler {

// Records that the object is loaded in the session; null session or empty
// path does nothing.
void recordLoadedObject(llvm::orc::LLJIT *session, const std::string &objectPath);

// True when the object is recorded as loaded in the session.
bool isObjectLoadedInSession(llvm::orc::LLJIT *session, const std::string &objectPath);

// Erases every record of the session (its teardown).
void eraseLoadedObjectsOf(llvm::orc::LLJIT *session);

} // namespace zolv::compiler
