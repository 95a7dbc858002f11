// The source layer's free functions: forwarders to the SourceManager and the
// SourceDirectoryIndex, comparisons of source paths, and the checks that a
// source lies where its declared package says it should.
//
// Paths compare byte for byte on this platform: the comparisons named
// "IgnoringCase" keep their names for their callers but treat letter case as
// the file system does, as significant.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/sources/SourceManager.h"

namespace zolv::compiler {

// Forwarders.
void clearSourceCaches();
bool sourceLastWriteTime(const std::filesystem::path &path, std::int64_t &time);
std::string canonicalSourcePath(const std::filesystem::path &path);
std::string canonicalSourcePathString(std::string_view path);
SourceManager::StatusSnapshot sourceFileStatus(const std::filesystem::path &path);
// True when the path names an existing regular file (false for an empty path).
bool isExistingRegularFile(const std::filesystem::path &path);
// False only when the directory index knows the file is absent.
bool sourceFileExists(const std::filesystem::path &path);
// The program wrote (exists) or removed the file.
void noteSourceFileChanged(const std::filesystem::path &path, bool exists, bool isRegularFile, bool isDirectory);

// Path comparisons.
// True when the prefix's elements are the first elements of the key's path.
bool pathKeyStartsWithIgnoringCase(std::string_view key, std::string_view prefix);
// True when the path is the directory or lies below it, after canonicalising both.
bool isSourcePathWithin(const std::filesystem::path &path, const std::filesystem::path &directory);
bool isSourcePathWithinString(const std::filesystem::path &path, std::string_view directory);
// True when both canonical keys have the same elements.
bool sameSourcePathIgnoringCase(const std::filesystem::path &first, const std::filesystem::path &second);
bool hasFewerPathElements(const std::filesystem::path &first, const std::filesystem::path &second);

// Package layout.
bool isValidPackageName(std::string_view text);
std::filesystem::path packageToRelativeDirectory(std::string_view package);
// The same directory as text ("com/acme").
std::string packageDirectoryText(std::string_view package);
std::vector<std::string> pathComponentStrings(const std::filesystem::path &path);
bool isPlainRelativePath(const std::filesystem::path &path);
// True when the file's directory ends with the package's directories.
bool sourcePathMatchesPackage(std::string_view file, std::string_view package);
std::string packageDirectoryMismatchMessage(std::string_view file, std::string_view package);
// True when the entry lies in the package's directory right below the root.
bool sourcePathMatchesArchiveLayout(const std::filesystem::path &entry, const std::filesystem::path &root,
                                    std::string_view package);
std::string archiveLayoutMismatchMessage(const std::filesystem::path &entry, const std::filesystem::path &root,
                                         std::string_view package);
// The directory holding the file's top package directory; empty when the file
// does not match its package.
std::filesystem::path packageSourceRoot(const std::filesystem::path &file, std::string_view package);

} // namespace zolv::compiler
