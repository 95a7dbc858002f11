#include "compiler/context/SourceKeys.h"

#include "compiler/sources/SourceManager.h"

namespace zolv::compiler {

std::string canonicalSourceKeyOf(const std::string &path) {
  if (path.empty()) return {};
  return SourceManager::instance().canonicalPath(path);
}

} // namespace zolv::compiler
