// The process-wide switch of cache seeding from an installation.
#pragma once

namespace zolv::compiler {

// main turns seeding off when --clean is given, so that the cleared cache is
// not refilled from the installation's seed in the same run. On at start.
void setCompilerCacheSeedingEnabled(bool enabled);
bool isCompilerCacheSeedingEnabled();

} // namespace zolv::compiler
