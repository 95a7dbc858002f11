/*
 * Connects the type context's key interface to the source manager's canonical paths. The adapter
 * is a function-local static, so its address outlives the installing call.
 */
#include "compiler/sources/SourceKeysInstall.h"

#include "compiler/context/SourceKeys.h"
#include "compiler/sources/SourceManager.h"

namespace zolv::compiler {

namespace {

class SourceManagerKeys final : public SourceKeys {
public:
  std::string canonicalSourceKey(const std::string &path) override {
    return SourceManager::instance().canonicalPath(path);
  }
};

} // namespace

void installSourceKeys() {
  static SourceManagerKeys keys;
  sourceKeysSeam().install(&keys);
}

} // namespace zolv::compiler
