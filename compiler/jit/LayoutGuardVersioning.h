// Layout guard versioning: the code generator reads and writes an object's
// declared fields in place once the object's layout word equals the static
// class's; the word is loaded as invariant, so the simplifier keeps one
// comparison per object, but every access still branches on it, and the
// by-name road of each access joins the in-place road again: the next
// access tests the word again, and values loaded before the join are
// loaded again after it (a by-name native may write anything).
//
// Here the code after a comparison in a loop, to the end of the loop's
// round, is copied: the comparison branches to the
// copy when true, where it is replaced by true, and to the code as it was
// when false. In the copy every access of the object goes straight to its
// slot and no by-name road joins; the copy of each further object's
// comparison inside it is versioned again. The reasoning is the SSA value's
// alone: a branch on a value that was true on the way is true again, so the
// copy computes what the original computes.
//
// Once no layout comparison is left to version, a compound assignment's
// test that its object has written all its slots (the object's count of
// first writes, read at the layout comparison's choice, equal to the
// class's count of slots) is versioned the same way. The count only grows
// and never passes the slots of the layout the comparison found, so in
// the copy every test of the same object, comparison and count is true,
// even past calls that may write the object.
#pragma once

#include <cstdint>
#include <vector>

namespace llvm {
class Function;
class Module;
} // namespace llvm

namespace zolv::compiler {

// A comparison is versioned only while the code it copies holds at most
// this many instructions,
inline constexpr std::uint64_t layoutGuardRegionLimit = 2048;
// at most this many in one function,
inline constexpr unsigned layoutGuardVersionsPerFunction = 6;
// and while the function stays within this many instructions.
inline constexpr std::uint64_t layoutGuardFunctionLimit = 12000;
// A written-count test is versioned only where every road of a round
// through it makes at least this many tests of its object.
inline constexpr unsigned layoutGuardWrittenTestsPerRound = 3;

// Versions the layout comparisons of one function; true when it changed it.
bool versionLayoutGuards(llvm::Function &function);

// Versions every defined function of the module; returns those it changed.
std::vector<llvm::Function *> versionLayoutGuards(llvm::Module &module);

} // namespace zolv::compiler
