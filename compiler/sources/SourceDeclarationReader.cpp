#include "compiler/sources/SourceDeclarationReader.h"

#include "compiler/sources/InMemorySourceRegistry.h"
#include "compiler/sources/SourceContents.h"
#include "compiler/sources/SourceDeclarationScan.h"
#include "compiler/sources/SourceManager.h"
#include "compiler/sources/SourcePathServices.h"

#include <filesystem>
#include <stdexcept>

namespace zolv::compiler {

SourceDeclarationMetadata readSourceDeclarationMetadata(const std::string &pathText) {
  // 1. The reset record.
  SourceDeclarationMetadata record;
  const std::filesystem::path path(pathText);
  // 2. The write time of an existing file.
  if (sourceFileStatus(path).exists) {
    std::int64_t time = 0;
    if (sourceLastWriteTime(path, time)) record.lastWriteTime = time;
  }
  // 4.-5. The text: an in-memory source first, then the file.
  std::shared_ptr<const SourceContents> contents = findInMemorySource(pathText);
  if (!contents) contents = SourceManager::instance().readContents(pathText);
  if (contents) scanSourceDeclarationLines(pathText, contents->lines, record);
  // 6. The declared package must match the directory.
  if (!record.packageName.empty() && !sourcePathMatchesPackage(path, record.packageName)) {
    throw std::runtime_error(packageDirectoryMismatchMessage(path, record.packageName));
  }
  return record;
}

} // namespace zolv::compiler
