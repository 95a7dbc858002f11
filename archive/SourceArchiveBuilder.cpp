#include "archive/SourceArchiveBuilder.h"

#include "archive/ArchiveSources.h"
#include "runtime/lib/archives/ZipWriter.h"

#include <filesystem>
#include <vector>

namespace zolv::compiler {

std::string buildSourceArchive(const std::string &directory, const std::string &output) {
  // 1-4. The project, its sources and their layout, then the output path.
  const ArchiveSourceInfo info = resolveArchiveSource(directory);
  const std::vector<std::filesystem::path> sources = enumerateArchiveSources(info.sourceRoot);
  checkArchiveSourceLayout(info.sourceRoot, sources);
  const std::filesystem::path archive = resolveArchiveOutputPath(info, output, ".zar");
  // 5-7. The project's tree, read in place and written as one ZIP.
  runtime::archives::writeZipArchive(collectArchiveEntries(info.projectDirectory, /*withSources=*/true), archive);
  return archive.string();
}

} // namespace zolv::compiler
