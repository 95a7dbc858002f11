// Portable source paths: names of source files that do not change when the
// standard library or its cache lives in another folder. Used in the identity
// texts of generated generic instances.
#pragma once

#include <filesystem>
#include <string>

namespace zolv::compiler {

// "@zolv-stdlib/" + the path below the library root, "@zolv-stdlib-cache/" +
// the path below its cache directory, or (with libFolderFlag, for sources the
// settings report as library sources) "@zolv-stdlib/" + the path after the
// last "lib" folder; else the normalised absolute path. Always '/'-separated;
// empty for an empty path.
std::string portableSourcePath(const std::filesystem::path &sourcePath, const std::filesystem::path &libraryRoot,
                               const std::filesystem::path &libraryCacheDirectory, bool libFolderFlag);

// Absolute against the current directory, links of existing leading parts
// resolved, lexically normal. Memoised for the life of the process.
std::filesystem::path normalizedAbsolutePath(const std::filesystem::path &path);

// True, with the remaining elements, when path starts with root's elements
// and the rest does not leave it.
bool relativePathUnderRoot(const std::filesystem::path &path, const std::filesystem::path &root,
                           std::filesystem::path &relative);

// True, with the elements that follow, when path holds a folder "lib" with
// something below it (the last such folder counts).
bool pathAfterLastLibSegment(const std::filesystem::path &path, std::filesystem::path &relative);

} // namespace zolv::compiler
