#include "compiler/codegen/calls/ConstructionSiteAllocation.h"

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

} // namespace zolv::compiler
