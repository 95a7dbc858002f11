// The fixed messages of the ZAR and ZAB builders, shared by the code and its
// tests. A message that names a path or a system error is the text here
// followed by it.
#pragma once

#include <string_view>

namespace zolv::compiler::archiveMessages {

// Resolving the project and its output.
inline constexpr std::string_view sourceDirectoryRequired = "Zolv archive source directory is required";
inline constexpr std::string_view sourceDirectoryMissing = "Zolv archive source directory does not exist: ";
inline constexpr std::string_view archiveNameUnderivable = "Cannot derive a Zolv archive name from: ";
inline constexpr std::string_view outputUnresolvable = "Cannot resolve Zolv archive output path";
inline constexpr std::string_view outputExtensionPrefix = "Zolv archive output must use the ";
inline constexpr std::string_view outputExtensionInfix = " extension: ";
inline constexpr std::string_view outputInsideSource =
    "Zolv archive output must not be written inside its source directory";

// Enumerating the sources.
inline constexpr std::string_view sourcesNotEnumerable = "Cannot enumerate Zolv archive sources: ";
inline constexpr std::string_view sourceSymbolicLink = "Zolv archive sources do not accept symbolic links: ";
inline constexpr std::string_view sourceNotInspectable = "Cannot inspect Zolv archive source: ";
inline constexpr std::string_view noSources = "Zolv archive source root does not contain any .zv file: ";

// Listing the project's entries.
inline constexpr std::string_view projectNotEnumerable = "Cannot enumerate Zolv archive source directory: ";
inline constexpr std::string_view entrySymbolicLink = "Zolv archives do not accept symbolic links: ";
inline constexpr std::string_view entryNotInspectable = "Cannot inspect Zolv archive entry: ";

// The binary archive.
inline constexpr std::string_view classPathRootNotAdded = "Cannot add Zolv archive source root to class path: ";
inline constexpr std::string_view dependencyPathUnresolvable = "Cannot resolve ZAB dependency path: ";
inline constexpr std::string_view dependencySourceMissing = "ZAB dependency source does not exist: ";
inline constexpr std::string_view objectSourceForeign =
    "ZAB object source is neither archive-owned nor compiler-generated: ";
inline constexpr std::string_view objectDirectoryNotCreated = "Cannot create ZAB object directory: ";
inline constexpr std::string_view objectNotStaged = "Cannot stage ZAB object ";
inline constexpr std::string_view manifestNotWritten = "Cannot write ZAB metadata: ";
inline constexpr std::string_view manifestNotFinalized = "Cannot finalize ZAB metadata: ";

} // namespace zolv::compiler::archiveMessages
