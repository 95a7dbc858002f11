// The standard-library cache marker: the one small file that records that
// every unit of the standard library was compiled into this version's cache
// for this compiler ABI and this library content. It lives in the
// first-launch state tree (cache home / ".first-launch" / version / key),
// apart from the compiled objects, and is replaced only by a rename.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace zolv::compiler {

inline constexpr std::string_view standardLibraryCacheMarkerHeader = "ZOLV_STANDARD_LIBRARY_CACHE";
inline constexpr std::string_view standardLibraryCacheMarkerFileName = ".zolv-stdlib-ready";
inline constexpr std::string_view firstLaunchStateDirectoryName = ".first-launch";
// The fingerprint a library root may carry itself.
inline constexpr std::string_view standardLibraryFingerprintFileName = ".zolv-stdlib-fingerprint";
// The fingerprint the build writes from the library's content, in the build
// tree's "generated" directory.
inline constexpr std::string_view generatedStandardLibraryFingerprintFileName = "zolv-stdlib.fingerprint";

// What a current marker must say.
struct StandardLibraryCacheMarker {
  std::filesystem::path markerPath;
  std::string version;
  std::int32_t abi = 0;
  std::string fingerprint;
};

// The state directory of a version root and a standard-library cache
// directory: the version root's parent / ".first-launch" / the version root's
// name / the cache directory's last component. Creates nothing.
std::filesystem::path firstLaunchStatePath(const std::filesystem::path &versionCacheRoot,
                                           const std::filesystem::path &standardLibraryCacheDirectory);
// The same for this process's settings.
std::filesystem::path firstLaunchStatePath();

// The build tree's "generated" directory that holds the library's
// fingerprint; empty in a build without one.
std::filesystem::path generatedFingerprintDirectory();

// The first line of the file, trimmed of spaces, tabs, CR and LF, when it is
// then exactly 64 hexadecimal digits (returned in lower case); else empty.
std::string readFingerprintFile(const std::filesystem::path &path);
// The library root's own fingerprint file, else the build's generated one,
// else "version-" + version + "-abi-" + ABI number.
std::string standardLibraryFingerprint(const std::filesystem::path &libraryRoot,
                                       const std::filesystem::path &generatedDirectory, std::string_view version,
                                       std::int32_t abi);
// The same for this process's settings and build.
std::string standardLibraryFingerprint();

// The record this process expects, computed afresh on every call.
StandardLibraryCacheMarker expectedStandardLibraryCacheMarker();

// The value of "key=" at the start of the line, trimmed of spaces, tabs, CR
// and LF; empty when the line does not start with the key and "=".
std::string markerLineValue(std::string_view line, std::string_view key);

// True when the marker file exists and says exactly what the record says.
// Never throws: a missing, short, malformed or foreign file does not match.
bool readStandardLibraryCacheMarker(const StandardLibraryCacheMarker &expected);

// Writes the record's marker through a temporary sibling renamed over it,
// creating the directories it needs. Throws std::runtime_error "Unable to
// create standard-library cache directory '...': ...", "Unable to write
// standard-library cache marker '...'", "Unable to flush standard-library
// cache marker '...'" or "Unable to publish standard-library cache marker:
// rename failed: ..."; a marker already there is then left as it was.
void writeStandardLibraryCacheMarker(const StandardLibraryCacheMarker &marker);

// ".tmp." + the FNV-1a hash of the calling thread's id (four bytes, least
// significant first) + "." + the steady clock in nanoseconds: appended to the
// text of a path about to be replaced, it names the temporary file.
std::string temporarySiblingNameForThread();
// The hash part of that suffix for a given thread id.
std::uint64_t threadIdentifierHash(std::uint32_t threadId);

} // namespace zolv::compiler
