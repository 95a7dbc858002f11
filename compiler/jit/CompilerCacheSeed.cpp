#include "compiler/jit/CompilerCacheSeed.h"

#include <atomic>

namespace zolv::compiler {

namespace {
// Written once by main before anything compiles; read by the seeding step.
std::atomic<bool> seedingEnabled{true};
} // namespace

void setCompilerCacheSeedingEnabled(bool enabled) { seedingEnabled.store(enabled); }

bool isCompilerCacheSeedingEnabled() { return seedingEnabled.load(); }

} // namespace zolv::compiler
