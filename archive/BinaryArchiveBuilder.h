// The binary archive (ZAB): one precompiled object per compiled unit (the
// project's sources and, transitively, the generated sources of the version
// cache they need), the project's files other than sources, and the
// manifest "binary.json" naming the platform, the tool version and the
// compiler ABI.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

struct ArchiveSourceInfo;

// One compiled unit; unit n is the archive entry "objects/unit-n.obj".
struct ArchiveObjectUnit {
  std::filesystem::path sourcePath; // canonical
  std::filesystem::path objectPath; // canonical path of the cached object
  std::string sourceEntryName;      // the source's name in the manifest
};

// Compiles the project's sources (with rebuild: every one anew) and what
// they depend on inside the project or the version cache, in the order first
// compiled; returns the units and throws std::runtime_error or the compile
// pipeline's errors.
std::string buildBinaryArchive(const std::string &directory, const std::string &output, bool rebuild,
                               const std::string &toolVersion);

std::vector<ArchiveObjectUnit> compileArchiveObjects(const ArchiveSourceInfo &info,
                                                     const std::vector<std::filesystem::path> &sources,
                                                     bool rebuild);

// The canonical key of the path; throws when it has none.
std::filesystem::path resolveArchiveDependencyPath(const std::filesystem::path &path);
// The same key as text.
std::string resolveArchiveDependencyKey(std::string_view path);

// "archives/<name>/<path in the project>" for a project source, the path
// relative to the cache root for a generated one; throws for any other.
std::string archiveSourceEntryName(const ArchiveSourceInfo &info, const std::filesystem::path &cacheRoot,
                                   const std::filesystem::path &source);

// The path's elements below the directory; empty unless it lies strictly inside.
std::filesystem::path relativePathWithin(const std::filesystem::path &path, const std::filesystem::path &directory);

// Writes "binary.json": format version 2, this platform, the tool version,
// the compiler ABI and the two arrays in unit order (line feeds only).
void writeBinaryArchiveManifest(const std::filesystem::path &path, const std::vector<std::string> &objects,
                                const std::vector<std::string> &sources, const std::string &toolVersion);
// The same text, for a stream or as a string (the archive's entry).
void writeBinaryArchiveManifestTo(std::ostream &out, const std::vector<std::string> &objects,
                                  const std::vector<std::string> &sources, const std::string &toolVersion);
std::string binaryArchiveManifestText(const std::vector<std::string> &objects, const std::vector<std::string> &sources,
                                      const std::string &toolVersion);

// An array of strings: items on lines of their own, indented by the given
// number of spaces; an empty array is "[]".
void writeJsonStringArray(std::ostream &out, const std::vector<std::string> &items, int itemIndent);

// The text as the body of a JSON string: quote, backslash and control bytes
// escaped, every other byte (UTF-8 included) unchanged.
std::string jsonEscaped(const std::string &text);

} // namespace zolv::compiler
