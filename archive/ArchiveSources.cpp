#include "archive/ArchiveSources.h"

#include "archive/ArchiveMessages.h"
#include "compiler/base/SourcePaths.h"
#include "compiler/semantic/generics/SpecializationSymbols.h"
#include "compiler/sources/SourceContents.h"
#include "compiler/sources/SourceDeclarationMetadata.h"
#include "compiler/sources/SourceDeclarationScan.h"
#include "compiler/sources/SourceManager.h"
#include "compiler/sources/SourcePathServices.h"
#include "platform/FileStat.h"
#include "runtime/lib/archives/ArchivePaths.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace zolv::compiler {

namespace fs = std::filesystem;

namespace {

// The walk of both builders: links to directories are not followed, a
// directory that cannot be opened for lack of permission is passed over.
constexpr fs::directory_options walkOptions = fs::directory_options::skip_permission_denied;

bool hasExactExtension(const fs::path &path, std::string_view extension) {
  return path.extension().native() == extension;
}

// The entry's own kind (a link is a link), from what the directory read
// reported when it did, else from the entry's status.
fs::file_type ownTypeOf(const fs::directory_entry &entry, std::error_code &error) {
  if (entry.is_symlink(error)) return fs::file_type::symlink;
  if (error) return fs::file_type::none;
  if (entry.is_directory(error)) return fs::file_type::directory;
  if (error) return fs::file_type::none;
  if (entry.is_regular_file(error)) return fs::file_type::regular;
  return error ? fs::file_type::none : fs::file_type::unknown;
}

} // namespace

void failArchiveBuild(std::string_view message, const std::string &detail) {
  throw std::runtime_error(std::string(message) + detail);
}

ArchiveSourceInfo resolveArchiveSource(const std::string &directory) {
  // An argument is needed.
  if (directory.empty()) failArchiveBuild(archiveMessages::sourceDirectoryRequired);
  // An existing directory, links followed.
  std::error_code error;
  const fs::path absolute = fs::absolute(fs::path(directory), error);
  if (error || absolute.empty()) failArchiveBuild(archiveMessages::sourceDirectoryMissing, directory);
  const fs::path project = lexicallyNormal(absolute);
  if (!fs::is_directory(fs::status(project, error)) || error) failArchiveBuild(archiveMessages::sourceDirectoryMissing, directory);
  // The archive's name is the directory's own.
  ArchiveSourceInfo info;
  info.projectDirectory = project;
  info.archiveName = project.filename().string();
  if (info.archiveName.empty() || info.archiveName == "." || info.archiveName == "..") {
    failArchiveBuild(archiveMessages::archiveNameUnderivable, project.string());
  }
  // Sources lie below "src" when the project has that directory.
  const fs::path src = project / "src";
  info.sourceRoot = fs::is_directory(fs::status(src, error)) && !error ? src : project;
  return info;
}

std::vector<fs::path> enumerateArchiveSources(const fs::path &sourceRoot) {
  std::vector<fs::path> sources;
  std::error_code error;
  fs::recursive_directory_iterator walk(sourceRoot, walkOptions, error);
  if (error) failArchiveBuild(archiveMessages::sourcesNotEnumerable, sourceRoot.string());
  for (const fs::recursive_directory_iterator end; walk != end; walk.increment(error)) {
    if (error) failArchiveBuild(archiveMessages::sourcesNotEnumerable, error.message());
    const fs::path &entry = walk->path();
    std::error_code statusError;
    const fs::file_type type = ownTypeOf(*walk, statusError);
    if (statusError) failArchiveBuild(archiveMessages::sourceNotInspectable, entry.string());
    if (type == fs::file_type::symlink) failArchiveBuild(archiveMessages::sourceSymbolicLink, entry.string());
    if (type == fs::file_type::regular && hasExactExtension(entry, ".zv")) sources.push_back(lexicallyNormal(entry));
  }
  if (error) failArchiveBuild(archiveMessages::sourcesNotEnumerable, error.message());
  // Element by element, each compared by code value: the order of path::compare.
  std::sort(sources.begin(), sources.end());
  if (sources.empty()) failArchiveBuild(archiveMessages::noSources, sourceRoot.string());
  return sources;
}

namespace {

// The package the file declares, from its declaration lines. The class
// loader would answer from a current object's metadata (a read of the object
// per source) and refuses a package that its directory does not end with;
// the layout message names the path such a file belongs at instead.
std::string declaredPackageOf(const fs::path &source) {
  const std::shared_ptr<const SourceContents> contents = SourceManager::instance().readContents(source.string());
  if (!contents) return {};
  SourceDeclarationMetadata record;
  scanSourceDeclarationLines(source.string(), contents->lines, record);
  return record.packageName;
}

} // namespace

void checkArchiveSourceLayout(const fs::path &sourceRoot, const std::vector<fs::path> &sources) {
  for (const fs::path &source : sources) {
    const std::string package = declaredPackageOf(source);
    if (!sourcePathMatchesArchiveLayout(source, sourceRoot, package)) {
      throw std::runtime_error(archiveLayoutMismatchMessage(source, sourceRoot, package));
    }
  }
}

fs::path resolveArchiveOutputPath(const ArchiveSourceInfo &info, const std::string &output,
                                  std::string_view extension) {
  // The option, or the archive's name beside the project directory.
  const fs::path candidate = output.empty()
                                 ? info.projectDirectory.parent_path() / (info.archiveName + std::string(extension))
                                 : fs::path(output);
  // Absolute and lexically normal.
  std::error_code error;
  const fs::path absolute = fs::absolute(candidate, error);
  if (error || absolute.empty()) failArchiveBuild(archiveMessages::outputUnresolvable);
  const fs::path path = lexicallyNormal(absolute);
  // The extension, exactly.
  if (!hasExactExtension(path, extension)) {
    failArchiveBuild(std::string(archiveMessages::outputExtensionPrefix) + std::string(extension) +
         std::string(archiveMessages::outputExtensionInfix) + path.string());
  }
  // Never inside the project directory.
  if (!sameSourcePathIgnoringCase(path, info.projectDirectory) &&
      isPathWithinDirectory(path.string(), info.projectDirectory.string())) {
    failArchiveBuild(archiveMessages::outputInsideSource);
  }
  return path;
}

std::vector<runtime::archives::ArchiveSourceEntry> collectArchiveEntries(const fs::path &projectDirectory,
                                                                          bool withSources) {
  std::vector<runtime::archives::ArchiveSourceEntry> entries;
  std::set<std::string> directories;
  // A folder is dated as it stands; one that only leads to files of a
  // binary archive is dated when it is written.
  const auto addDirectory = [&](const fs::path &relative, bool dated) {
    std::string name = runtime::archives::pathToSlashUtf8(relative) + "/";
    if (!directories.insert(name).second) return;
    std::optional<std::int64_t> modified;
    platform::FileStat status;
    if (dated && platform::statFile(projectDirectory / relative, status)) modified = status.modifiedSeconds;
    entries.push_back({projectDirectory / relative, std::move(name), true, 0, {}, modified});
  };
  std::error_code error;
  fs::recursive_directory_iterator walk(projectDirectory, walkOptions, error);
  if (error) failArchiveBuild(archiveMessages::projectNotEnumerable, projectDirectory.string());
  for (const fs::recursive_directory_iterator end; walk != end; walk.increment(error)) {
    if (error) failArchiveBuild(archiveMessages::projectNotEnumerable, error.message());
    const fs::path &entry = walk->path();
    // Links are refused wherever the walk meets them.
    std::error_code statusError;
    const fs::file_type type = ownTypeOf(*walk, statusError);
    if (statusError) failArchiveBuild(archiveMessages::entryNotInspectable, entry.string());
    if (type == fs::file_type::symlink) failArchiveBuild(archiveMessages::entrySymbolicLink, entry.string());
    // A binary archive holds no source, wherever it lies.
    if (!withSources && type == fs::file_type::regular && hasExactExtension(entry, ".zv")) continue;
    // Left out with everything below it.
    const fs::path relative = lexicallyRelativeLongPathAware(entry, projectDirectory);
    if (!isSafeArchiveEntryPath(relative) || isArchiveBuildArtifact(relative)) {
      if (type == fs::file_type::directory) walk.disable_recursion_pending();
      continue;
    }
    // By kind (not a link, so its own kind is the kind it leads to).
    if (type == fs::file_type::directory) {
      if (withSources) addDirectory(relative, true);
    } else if (type == fs::file_type::regular) {
      // The walk meets a directory before what it holds: with the sources
      // every directory is an entry already, else each one that holds a file.
      if (!withSources) {
        std::vector<fs::path> parents;
        for (fs::path parent = relative.parent_path(); !parent.empty(); parent = parent.parent_path()) {
          parents.push_back(parent);
        }
        for (auto parent = parents.rbegin(); parent != parents.rend(); ++parent) addDirectory(*parent, false);
      }
      platform::FileStat status;
      if (!platform::statFile(entry, status) || !status.isRegularFile) {
        failArchiveBuild(archiveMessages::entryNotInspectable, entry.string());
      }
      entries.push_back({entry, runtime::archives::pathToSlashUtf8(relative), false, status.size, {},
                         status.modifiedSeconds});
    }
  }
  if (error) failArchiveBuild(archiveMessages::projectNotEnumerable, error.message());
  return entries;
}

bool isArchiveBuildArtifact(const fs::path &relative) {
  static constexpr std::array<std::string_view, 2> artifactNames = {"binary.json", ".complete"};
  static constexpr std::array<std::string_view, 4> artifactExtensions = {".zar", ".zab", ".o", ".obj"};
  // Build directories, and the stores of version control, whose history and
  // remote credentials never belong in an archive meant to be shared.
  static constexpr std::array<std::string_view, 7> artifactDirectories = {
      ".zolv-cache", ".zolv-build", ".plugin-cache", ".plugin-build", ".git", ".hg", ".svn"};
  const fs::path last = relative.filename();
  const auto among = [](const auto &names, std::string_view text) {
    return std::find(names.begin(), names.end(), text) != names.end();
  };
  if (among(artifactNames, last.native())) return true;
  if (among(artifactExtensions, last.extension().native())) return true;
  for (const fs::path &element : relative) {
    if (among(artifactDirectories, element.native())) return true;
  }
  return false;
}

bool isSafeArchiveEntryPath(const fs::path &relative) {
  if (relative.empty() || relative.has_root_name() || relative.has_root_directory()) return false;
  const fs::path normal = lexicallyNormal(relative);
  if (normal.empty() || normal == ".") return false;
  for (const fs::path &element : normal) {
    if (element.empty() || element == "." || element == "..") return false;
  }
  return true;
}

} // namespace zolv::compiler
