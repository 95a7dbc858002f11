// What the ZAR and ZAB builders share: the project and its source root, the
// output path rules, the sorted ".zv" sources and their package layout, the
// filter of build artefacts and unsafe names, and the project's entries of an
// archive. Every failure throws std::runtime_error with a message of
// ArchiveMessages.h.
#pragma once

#include "runtime/lib/archives/ZipWriter.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

// The resolved inputs of one build.
struct ArchiveSourceInfo {
  std::string archiveName;                // last component of projectDirectory
  std::filesystem::path projectDirectory; // absolute and lexically normal
  std::filesystem::path sourceRoot;       // projectDirectory/src when that is a directory, else projectDirectory
};

// Throws std::runtime_error with the message followed by the detail.
[[noreturn]] void failArchiveBuild(std::string_view message, const std::string &detail = std::string());

// The project named on the command line (the argument as given).
ArchiveSourceInfo resolveArchiveSource(const std::string &directory);

// The regular ".zv" files below the source root, sorted element by element;
// a symbolic link anywhere below it fails, as does an empty list.
std::vector<std::filesystem::path> enumerateArchiveSources(const std::filesystem::path &sourceRoot);

// Fails on the first source (in list order) that does not lie in the
// directory its declared package names below the source root.
void checkArchiveSourceLayout(const std::filesystem::path &sourceRoot,
                              const std::vector<std::filesystem::path> &sources);

// The absolute, lexically normal output path: the option when given, else
// the archive's name with the extension beside the project directory. Its
// extension must be the given one exactly and it must not lie inside the
// project directory.
std::filesystem::path resolveArchiveOutputPath(const ArchiveSourceInfo &info, const std::string &output,
                                               std::string_view extension);

// The project's part of an archive, for the ZIP writer, never following a
// link (one anywhere in the tree fails), leaving out build artefacts and
// unsafe names. With the sources every file and directory (empty ones too);
// without them no ".zv" file, and a directory only as an ancestor of a file.
std::vector<runtime::archives::ArchiveSourceEntry> collectArchiveEntries(const std::filesystem::path &projectDirectory,
                                                                          bool withSources);

// A build artefact or version-control store left out of every archive
// (the path relative to the project directory).
bool isArchiveBuildArtifact(const std::filesystem::path &relative);

// A relative path without root, empty, "." or ".." elements.
bool isSafeArchiveEntryPath(const std::filesystem::path &relative);

} // namespace zolv::compiler
