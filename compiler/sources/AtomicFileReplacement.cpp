#include "compiler/sources/AtomicFileReplacement.h"

#include "compiler/sources/SourceDirectoryIndex.h"
#include "compiler/sources/SourceManager.h"
#include "platform/FileReplace.h"

namespace zolv::compiler {

bool replaceFileAtomically(const std::filesystem::path &temporary, const std::filesystem::path &target,
                           std::string &error, bool skipDirectoryIndex) {
  std::string failure;
  if (!platform::replaceFile(temporary, target, failure)) {
    error = std::move(failure);
    return false;
  }
  // The target is a new file: whatever was cached of the old one is dropped,
  // and its status is known without asking the disk.
  SourceManager &manager = SourceManager::instance();
  manager.invalidateEntry(target.native());
  manager.noteFileWritten(target, true, true, false);
  if (!skipDirectoryIndex) SourceDirectoryIndex::instance().noteAdded(target);
  return true;
}

} // namespace zolv::compiler
