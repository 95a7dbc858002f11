// Where compiled code finds the fields of a run-time call frame: the byte
// offsets inside one frame of the thread's frame array. A function that
// enters its frame through Zolv_enterFrame gets the frame's address and
// stores each call site's position into it directly. The runtime checks each
// offset against its own record at compile time, so the two cannot drift.
// Cached objects carry these offsets in their code: a change here is a change
// of the compiler's ABI (compilerAbiNumber), so that they are rebuilt.
#pragma once

#include <cstdint>

namespace zolv::call_frame_layout {

// The source path (a C text), then the 32-bit line and column, the column
// directly after the line (written together as one <2 x i32>).
inline constexpr std::uint64_t kFrameSourcePathOffset = 8;
inline constexpr std::uint64_t kFrameLineOffset = 16;
inline constexpr std::uint64_t kFrameColumnOffset = 20;

} // namespace zolv::call_frame_layout
