// Build constants.
#pragma once

namespace zolv {

inline constexpr const char *zolvVersion = "0.1.6";
inline constexpr int compilerAbiNumber = 203;

} // namespace zolv
