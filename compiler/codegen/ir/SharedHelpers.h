// Shared helpers: small internal functions a module defines once, in place
// of a sequence that every function (or every site of one kind) would write
// inline. Each is always inlined where code may run many times, so the
// optimised code is that of the inline sequence; a function that runs once
// calls it instead (the pipeline marks those calls no-inline), which keeps
// both the IR text and the code of run-once functions short.
#pragma once

#include <string>
#include <string_view>

namespace zolv::compiler {

// The prefix of every shared helper's name.
inline constexpr std::string_view sharedHelperPrefix = "__zolv_shared_";

// The frame push of a function's entry:
//   i8* @__zolv_shared_frame_enter(i8* block, i32 depth, i8* returnSlot,
//                                  i8* name, i8* path, i64 line, i64 column)
// `block` is the thread's pending word as bytes, `depth` the frame depth the
// caller read from it, `returnSlot` the caller's address of its return
// address (it stands for the stack pointer). Pushes the frame (name, path,
// line and column) into the thread's frame array and returns it, or, when
// the array is missing or full or the machine stack is low, returns what
// Zolv_enterFrame returns (the frame, or null with the stack overflow
// pending).
inline constexpr std::string_view frameEnterHelper = "__zolv_shared_frame_enter";

// The definition text of each shared helper the text calls and does not
// define, appended at its end.
void appendSharedHelperDefinitions(std::string &text);

} // namespace zolv::compiler
