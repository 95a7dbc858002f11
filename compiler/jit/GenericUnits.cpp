#include "compiler/jit/GenericUnits.h"

namespace zolv::compiler {

bool isGenericMethodBundleFile(const std::filesystem::path &) { return false; }

bool isGenericMethodBundleStale(const std::filesystem::path &, const std::filesystem::path &) { return false; }

bool genericInstanceNeedsCallerContext(const std::filesystem::path &, const std::shared_ptr<Context> &) {
  return false;
}

} // namespace zolv::compiler
