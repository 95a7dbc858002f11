#include "compiler/codegen/calls/ConstructionSiteAllocation.h"

#include "compiler/base/ObjectFieldLayout.h"
#include "compiler/codegen/ir/SharedHelpers.h"

namespace zolv::compiler {

std::string emitConstructionSiteAllocation(ILGenContext &generation, const std::string &classNameText,
                                           const std::string &siteWord, std::uint64_t recordBytes) {
  const std::string object = generation.newTemporary();
  // The inline sequence is the shared helper of the object's size: code that
  // may run many times takes a copy of it, code that runs once calls it.
  const std::string callee = isAllocationHelperSize(recordBytes)
                                 ? std::string(allocationHelperPrefix) + std::to_string(recordBytes)
                                 : std::string("Zolv_allocObjectAtSite");
  generation.emit(object + " = call i8* @" + callee + "(i8* " + classNameText + ", i8** " + siteWord + ")");
  return object;
}

LaidSiteObject emitLaidConstructionSiteAllocation(ILGenContext &generation, const std::string &classNameText,
                                                  const std::string &siteWord, std::uint64_t layoutWord,
                                                  const std::vector<std::uint32_t> &checks) {
  namespace field_layout = zolv::object_field_layout;
  const std::uint64_t fixedBytes = layoutWord & 0xFFFF;
  const std::uint64_t recordBytes = field_layout::objectBlockBytes(checks.size());
  if (layoutWord == 0 || checks.empty() || field_layout::fixedRegionBytes(checks.size()) != fixedBytes ||
      !isAllocationHelperSize(recordBytes) || (layoutWord >> 48) != 0)
    return {};
  // The record's word at byte 8: no primitive nor storage kind below the
  // layout word.
  const std::uint64_t imageWord = layoutWord << field_layout::kObjectLayoutWordShift;
  std::string arguments = "i8* " + classNameText + ", i8** " + siteWord + ", i64 " +
                          std::to_string(static_cast<std::int64_t>(imageWord));
  const std::string pair = generation.newTemporary();
  generation.emit(pair + " = call { i8*, i1 } @" + std::string(laidAllocationHelperPrefix) +
                  std::to_string(recordBytes) + "(" + arguments + ")");
  LaidSiteObject made{generation.newTemporary(), generation.newTemporary()};
  generation.emit(made.object + " = extractvalue { i8*, i1 } " + pair + ", 0");
  generation.emit(made.fresh + " = extractvalue { i8*, i1 } " + pair + ", 1");
  return made;
}

} // namespace zolv::compiler
