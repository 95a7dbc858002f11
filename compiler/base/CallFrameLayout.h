// Where compiled code finds the thread's call-frame stack and the fields of
// one frame in it. A function with a frame pushes it with stores into the
// thread's frame array (Zolv_enterFrame only when the array is missing or
// full, or the machine stack is low), stores each call site's position into
// it directly and pops it by storing its depth back. The runtime checks each
// offset against its own record at compile time, so the two cannot drift.
// Cached objects carry these offsets in their code: a change here is a change
// of the compiler's ABI (compilerAbiNumber), so that they are rebuilt.
#pragma once

#include <cstdint>

namespace zolv::call_frame_layout {

// The stack's words, counted from the thread's pending word (the thread
// pointer plus Zolv_pendingWordOffset): the machine-stack floor (a 64-bit
// address), the number of open frames and the depth up to which a push needs
// no runtime call (32 bits each) and the address of the first frame.
inline constexpr std::uint64_t kStackFloorOffset = 8;
inline constexpr std::uint64_t kCallDepthOffset = 16;
inline constexpr std::uint64_t kCallLimitOffset = 20;
inline constexpr std::uint64_t kCallFramesOffset = 24;

// One frame: kFrameBytes long. The function's name and source path (C
// texts), then the 32-bit line and column, the column directly after the
// line (written together as one <2 x i32>), then the frame's table of locals
// (null unless eval or compile bound locals in it).
inline constexpr std::uint64_t kFrameBytes = 32;
inline constexpr std::uint64_t kFrameFunctionNameOffset = 0;
inline constexpr std::uint64_t kFrameSourcePathOffset = 8;
inline constexpr std::uint64_t kFrameLineOffset = 16;
inline constexpr std::uint64_t kFrameColumnOffset = 20;
inline constexpr std::uint64_t kFrameLocalsOffset = 24;

} // namespace zolv::call_frame_layout
