#include "compiler/jit/UnitNaming.h"

#include "compiler/codegen/module/FileNode.h"
#include "compiler/sources/SourceManager.h"

namespace zolv::compiler {

// The generator names the entry after the module identifier of the unit's
// canonical key; the runner must seek exactly that name, whatever the
// extension ("x.zvb" keeps its "b").
std::string entrySymbolName(const std::string &sourcePath) {
  const std::string key = SourceManager::instance().canonicalPath(sourcePath);
  return moduleIdentifierForFile(key.empty() ? sourcePath : key) + "_main";
}

} // namespace zolv::compiler
