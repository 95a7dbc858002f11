// Self-recursion unrolling: a small function that calls itself directly gets
// copies of its own body inlined at its self-calls, level under level, so
// one machine call runs several levels of the recursion (the inliner never
// takes a function into itself). It runs once the function is simplified:
// by then a self-call in tail position has become a loop, and the loop's
// remaining self-call takes the copy, which brings its own loop, and so on.
// The inlined levels keep everything the body does: their call frames are
// pushed and popped as before, their pending-error tests stay, and the calls
// of the innermost level are calls of the function itself, which tests the
// stack again on entry. A level's own stack test goes only where every
// self-call follows the function's passed test: the levels run in its frame.
#pragma once

#include <cstdint>
#include <vector>

namespace llvm {
class Function;
class Module;
} // namespace llvm

namespace zolv::compiler {

// A function of at most this many instructions is unrolled.
inline constexpr std::uint64_t selfRecursionUnrollInstructionLimit = 128;
// At most this many self-calls in it.
inline constexpr unsigned selfRecursionUnrollCallLimit = 2;
// At most this many levels are inlined under the function's own.
inline constexpr unsigned selfRecursionUnrollLevels = 4;
// A level is inlined only while the function stays within this many
// instructions.
inline constexpr std::uint64_t selfRecursionUnrolledInstructionLimit = 512;

// Unrolls every eligible function of the module; returns those it changed.
// Leaves declarations, definitions another module may replace
// (interposable), variadic functions, functions marked noinline or optnone,
// those the inliner could not take (isInlineViable of a copy) and those
// above the limits alone.
std::vector<llvm::Function *> unrollSelfRecursion(llvm::Module &module);

} // namespace zolv::compiler
