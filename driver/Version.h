// Build constants.
#pragma once

namespace zolv {

inline constexpr const char *zolvVersion = "0.1.6";
inline constexpr int compilerAbiNumber = 203;
// The operating-system and architecture words of the version and banner texts.
inline constexpr const char *zolvOsName = "linux";
inline constexpr const char *zolvArchitectureName = "x86_64";

} // namespace zolv
