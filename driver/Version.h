// Build constants.
#pragma once

#include "compiler/jit/CompilerCacheAbi.h"

namespace zolv {

inline constexpr const char *zolvVersion = "0.1.6";
// compilerAbiNumber: compiler/jit/CompilerCacheAbi.h.
// The operating-system and architecture words of the version and banner texts.
inline constexpr const char *zolvOsName = "linux";
inline constexpr const char *zolvArchitectureName = "x86_64";

} // namespace zolv
