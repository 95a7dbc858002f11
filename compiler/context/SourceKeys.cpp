/*
 * Forwards each path to the implementation held by one shared seam; an empty path returns before
 * the seam is consulted.
 */
#include "compiler/context/SourceKeys.h"

namespace zolv::compiler {

SourceKeys::~SourceKeys() = default;

Seam<SourceKeys> &sourceKeysSeam() {
  static Seam<SourceKeys> seam("source keys");
  return seam;
}

std::string canonicalSourceKeyOf(const std::string &path) {
  if (path.empty()) return {};
  return sourceKeysSeam().get().canonicalSourceKey(path);
}

} // namespace zolv::compiler
