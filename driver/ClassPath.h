// Path rules of the class path and of standard-library discovery. All take no
// lock; the current directory is read once per process.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

// The standard-library marker: "Application.zv" in the subdirectory "zolv".
inline constexpr std::string_view standardLibraryPackageName = "zolv";
inline constexpr std::string_view standardLibraryMarkerFile = "Application.zv";

// The message of a class-path option without its value ("-zp" appended).
inline constexpr std::string_view missingPathListMessage = "Missing path list after ";

// The process's current directory, read once on first use and made lexically
// normal; "." when it cannot be read.
const std::filesystem::path &currentDirectoryOrDot();

// Empty stays empty; a relative path is joined to currentDirectoryOrDot; the
// result is lexically normal without a trailing separator.
std::filesystem::path absoluteNormalPath(const std::filesystem::path &path);
std::filesystem::path resolveAgainstCurrentDirectory(const std::filesystem::path &path);

// True when the elements of base are a leading run of the elements of path
// (byte-exact); false when either is empty. Equal paths lie within each other.
bool isPathWithin(const std::filesystem::path &path, const std::filesystem::path &base);

// Splits a ':'-separated path list; empty parts are dropped, parts are not trimmed.
std::vector<std::string> splitPathList(std::string_view text);

// Whether the directory holds zolv/Application.zv as a regular file.
bool hasStandardLibraryMarker(const std::filesystem::path &directory);

// Walking up from the path's parent: the parent of the first ancestor named
// "zolv" that holds the marker; empty when none.
std::filesystem::path findStandardLibraryRootAbove(const std::filesystem::path &path);
// False when the path has no "zolv" folder for that walk to find (it would
// find nothing); the walk itself asks first.
bool mayLieBelowStandardLibraryRoot(std::string_view path);

// The "lib" directory of the start directory or of one of its three nearest
// ancestors that holds the marker; empty when none does.
std::filesystem::path findStandardLibraryRootNear(const std::filesystem::path &startDirectory);

// The library directory of the installation around an executable
// (<prefix>/bin/zolvw gives <prefix>/lib); empty for an empty path.
std::filesystem::path findInstallationRoot(const std::filesystem::path &executablePath);

// The full path of the running executable, from argv[0] (may be null).
std::filesystem::path resolveExecutableLocation(const char *firstArgument);

// The path, or the target of its symbolic links (at most 16), whichever lies
// in an installation that holds the standard library.
std::filesystem::path resolveExecutableLinks(const std::filesystem::path &path);

// The running executable's absolute, lexically normal path; empty when unknown.
std::filesystem::path runningModulePath();

// The canonical source key of a path, through the source manager.
std::filesystem::path canonicalSourceKey(const std::filesystem::path &path);

// Makes the source manager read file status and contents anew.
void clearSourceManagerCaches();

} // namespace zolv::compiler
