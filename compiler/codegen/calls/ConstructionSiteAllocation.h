// The allocation of a construction site: the object made without a call
// while the site's class record, the registry's generation and the thread's
// block list allow it (compiler/base/AllocationSiteLayout.h), else by
// Zolv_allocObjectAtSite.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/codegen/ir/ILGenContext.h"

namespace zolv::compiler {

// Emits the allocation of an object of the class named by the "i8*"
// `classNameText` at the site of word `siteWord`, and returns the "i8*"
// temporary that holds the object (null with the OutOfMemoryError pending
// when there was no room). `recordBytes`: the size of the object's record
// and fixed slots as the compiler lays them out, or 0 when it does not know
// them; only an object of that size and of at most the largest listed size
// is made inline.
std::string emitConstructionSiteAllocation(ILGenContext &generation, const std::string &classNameText,
                                           const std::string &siteWord, std::uint64_t recordBytes);

// The laid form, for a class whose fixed slots the compiler knows: the
// object, and an "i1" temporary that is true when the site made it from the
// compiler's constants (its slots unset, no first writes: the constructor's
// fresh entry may build it). Empty object when the class's layout does not
// allow the laid form (the caller then takes emitConstructionSiteAllocation).
struct LaidSiteObject {
  std::string object;
  std::string fresh;
};
LaidSiteObject emitLaidConstructionSiteAllocation(ILGenContext &generation, const std::string &classNameText,
                                                  const std::string &siteWord, std::uint64_t layoutWord,
                                                  const std::vector<std::uint32_t> &checks);

} // namespace zolv::compiler
