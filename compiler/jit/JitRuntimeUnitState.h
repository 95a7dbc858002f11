// Per JIT session, what was added to it while its program ran (snippets,
// sources and bundles loaded into the active JIT): the snippet counter and the
// resource trackers through which the code was added. Teardown removes them.
// Included only by files that drive LLVM.
#pragma once

#include <llvm/ExecutionEngine/Orc/Core.h>

#include <cstdint>
#include <vector>

namespace llvm::orc {
class LLJIT;
}

namespace zolv::compiler {

// Records a tracker of code added to the session at run time.
void recordJitResourceTracker(llvm::orc::LLJIT &session, llvm::orc::ResourceTrackerSP tracker);

// Records a snippet's library; symbols of snippets stay reachable by name
// (a function an eval defined, called later through its function value).
void recordJitSnippetDylib(llvm::orc::LLJIT &session, llvm::orc::JITDylib &dylib);
// The session's snippet libraries, the latest first.
std::vector<llvm::orc::JITDylib *> jitSnippetDylibs(const llvm::orc::LLJIT &session);

// The next snippet number of the session (0, 1, ...).
std::uint64_t nextJitSnippetIndex(llvm::orc::LLJIT &session);

// Erases the session's record and removes its trackers in order; their
// errors go to the session's error reporter. Never throws.
void releaseActiveJitResources(llvm::orc::LLJIT &session);

} // namespace zolv::compiler
