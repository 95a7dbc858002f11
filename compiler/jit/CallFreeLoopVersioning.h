// Call-free loop versioning: once layout guard versioning has given an
// inner loop's round a copy where its objects' accesses go straight to
// their slots, the round as most objects take it calls nothing, but the
// roads taken when a test fails (a by-name access, a list's general
// reader, a raise) call natives that may write any memory, and they come
// back into the loop. So LLVM may not move out of the loop a load of
// memory the ordinary round never writes, nor a test of such a load: an
// inline list read loads the list's tag, storage kind, storage, form,
// count and buffer again in every round.
//
// Here such a loop takes a copy of the blocks its round reaches from the
// header without entering a block that calls a native that may write
// memory. The copy's rounds come back to the copy's header; where a round
// of the copy would enter a calling block it goes on in that block of the
// loop as it was, which keeps every road, and the round after it starts
// where the loop is entered again, with the tests below. The copy computes
// what the loop computes (its blocks are the same code, and a value of the
// loop used where both may have defined it is joined from the two); the
// copy alone is a loop that calls no writer.
//
// Where every store of the copy carries one of the generated code's alias
// tags (none of which a list's word is written with) or writes the stack,
// the copy writes no list word: the tests the copy leaves by that have the
// same outcome in every round are then made once, before it is entered
// (those of the list's words its rounds start with, marked by the code
// generator, and those of values defined before the loop), each on failure
// entering the loop as it was for one round; in the copy they are known to
// pass. So are, after them, the layout comparison of an object defined
// before the loop that one of them found no null (the object's layout word
// never changes), and its count of slots written where that is the
// layout's full count (the count only grows, and never past the layout's
// slots).
//
// Then the loop around each inner loop copied takes a copy of its own in
// the same way, of the blocks its rounds reach without a call and without
// entering the inner loop as it was: the inner loop's tests and its copy.
// There the tests the outer loop's first blocks make (its own read of the
// list's element) are made once, before it, and the inner loop's tests of
// the same list words, which load the words from the addresses the first
// blocks load them from, are known to pass: n-body's list is then tested
// once a step, not at each entry of the inner loop. A value of the region
// used outside both is joined from the two as above, save the address of a
// word of a value the region defines, which is computed again where it is
// used, from the join of that value, and so folds into the access there.
#pragma once

#include <cstdint>
#include <vector>

namespace llvm {
class Function;
class Module;
} // namespace llvm

namespace zolv::compiler {

// A loop is copied only while the blocks copied hold at most this many
// instructions
inline constexpr std::uint64_t callFreeLoopRegionLimit = 4096;
// and the function stays within this many.
inline constexpr std::uint64_t callFreeLoopFunctionLimit = 24000;

// Versions the inner loops of one function that read a list's words, then
// the loops around those; true when it changed it.
bool versionCallFreeLoops(llvm::Function &function);

// Versions every defined function of the module; returns those it changed.
std::vector<llvm::Function *> versionCallFreeLoops(llvm::Module &module);

} // namespace zolv::compiler
