// The refresh of stale generated instance sources and the probe of the
// generated-generics directories come with generic class instantiation; until
// then a found instance source counts as current and no instance source is
// located beyond the indexes.
#include "compiler/sources/ClassSourceLookup.h"

namespace zolv::compiler {

bool refreshGeneratedGenericSourceIfNeeded(const std::filesystem::path &, const std::shared_ptr<Context> &) {
  return true;
}

std::string locateConcreteGenericSource(const std::string &, const std::shared_ptr<Context> &) { return {}; }

} // namespace zolv::compiler
