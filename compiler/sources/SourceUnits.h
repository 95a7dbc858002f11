// Source units: the file in whose view (package, imports, declared types) a
// source is compiled, and the files a unit reaches by a type's simple name.
// ClassLoader::sourceUnitOf and ClassLoader::packageOfClassSource are the
// public faces. Internal to the class loader.
#pragma once

#include "compiler/sources/ScannedLines.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace zolv::compiler {

struct SourceContents;

// The text of a source: the in-memory source registered for the path, else
// the source manager's snapshot of the file; null when neither exists.
std::shared_ptr<const SourceContents> sourceContentsOf(const std::filesystem::path &path);
// A stream over sourceContentsOf; null when there is no text.
std::unique_ptr<SharedSourceInputStream> openSourceStream(const std::filesystem::path &path);

// A pseudo unit names no file: it begins with '<' and contains '>'.
bool isPseudoUnit(std::string_view text);
// A file named after the type's simple name lies beside the unit (on disk or
// in memory) and declares that type.
bool isSiblingSourceType(std::string_view typeName, std::string_view unitText);
// The existing source relativeName + ".zv" below the unit's source root.
std::filesystem::path unitRelativeSourceFile(std::string_view relativeName, std::string_view unitText);
// The directory that holds the unit's package directories.
std::filesystem::path sourceRootOfUnit(std::string_view text);
// The source through which the unit refers to the type: the unit itself, a
// sibling, or a file of one of its imports.
std::filesystem::path referencedSourceFile(std::string_view typeName, std::string_view unitText);

} // namespace zolv::compiler
