// Per JIT session, what was added to it while its program ran (snippets,
// sources and bundles loaded into the active JIT): the snippet counter and the
// resource trackers through which the code was added. Teardown removes them.
// Included only by files that drive LLVM.
#pragma once

#include <llvm/ExecutionEngine/Orc/Core.h>

#include <cstdint>

namespace llvm::orc {
class LLJIT;
}

namespace zolv::compiler {

// Records a tracker of code added to the session at run time.
void recordJitResourceTracker(llvm::orc::LLJIT &session, llvm::orc::ResourceTrackerSP tracker);

// The next snippet number of the session (0, 1, ...).
std::uint64_t nextJitSnippetIndex(llvm::orc::LLJIT &session);

// Erases the session's record and removes its trackers in order; their
// errors go to the session's error reporter. Never throws.
void releaseActiveJitResources(llvm::orc::LLJIT &session);

} // namespace zolv::compiler
