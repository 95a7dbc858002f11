// A large unit's IR text cut into the texts of its parts before LLVM reads
// it, so that each part is read on the thread that compiles it. The choice of
// the functions that run once is made on the text, as the whole-module one
// is made on the read module (ObjectEmission.h, splitUnitBeforeOptimisation):
// a function runs many times when it has a loop, is on a cycle of direct
// calls, or is called from inside a loop or from such a function (a virtual
// call there counting as a call of every method of its name). LLVM-free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>

namespace zolv::compiler {

// The parts' texts, each one whole for LLVM's reader: the lines every part
// needs (target, types, attribute groups, metadata, external declarations),
// its own definitions, the always-inlined local functions it calls copied,
// and declarations of what it names from the other parts.
struct UnitTextParts {
  // The unit's global variables and the functions that may run many times
  // after those of `second`.
  std::string first;
  // The first functions that may run many times, in text order, until they
  // hold half of the optimising road's cost (the global variables counted
  // as one instruction each on `first`'s side); empty when the rest stays
  // whole in `first`.
  std::string second;
  // The functions that run once, and those marked to be left unoptimised.
  std::string once;
  // Local definitions named across parts, global (hidden) while the parts
  // are apart: internal ones, and private ones (which an object does not list).
  std::unordered_set<std::string> madeExternal;
  std::unordered_set<std::string> madeExternalUnlisted;
};

// Cuts the text when it holds at least `minimumInstructions` instructions in
// function bodies and the run-once part at least `onceMinimum`; the rest is
// cut in two when it holds at least `restMinimum` and each half would hold a
// quarter to three quarters of its cost. False, the parts untouched, for any other text,
// and for one whose form the cut does not know (numbered globals, aliases,
// thread-local variables defined in it, COMDAT groups, sections or attribute
// groups on functions, zeroext results or parameters of the unit's own
// functions, blocks taken by address, a global that is not one line, an
// always-inlined function that is not local).
// A text of `parallelScanMinimumLines` lines or more is read in two halves,
// the second on a thread of its own; the parts are those of one reading.
inline constexpr std::size_t unitTextParallelScanMinimumLines = 20000;
bool splitUnitText(const std::string &irText, std::uint64_t minimumInstructions, std::uint64_t onceMinimum,
                   std::uint64_t restMinimum, UnitTextParts &parts,
                   std::size_t parallelScanMinimumLines = unitTextParallelScanMinimumLines);

} // namespace zolv::compiler
