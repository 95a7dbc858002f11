// The first launch of a version: the standard library prepared behind a
// progress display, and the caches of older versions listed and, on the
// user's request, removed.
//
// Under the cache home each version has a branch named after its version
// text ("0.1.6") and a first-launch state directory ".first-launch"/version.
// A branch is removed only while it is a plain directory directly under the
// cache home, and only through the cache cleaner's walk, which never follows
// or enters a symbolic link.
#pragma once

#include "compiler/jit/StandardLibraryBootstrap.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zolv {

namespace runtime {
class FirstLaunchProgressDisplay;
}

namespace messages {
inline constexpr std::string_view inspectCacheVersionsFailed = "Unable to inspect Zolv cache versions in '";
inline constexpr std::string_view unsafeCachePathRefused = "Refusing to remove unsafe Zolv cache path '";
inline constexpr std::string_view oldCacheRemovalFailed = "Unable to remove old Zolv cache '";
inline constexpr std::string_view oldFirstLaunchStateRemovalFailed = "Unable to remove old Zolv first-launch state '";
} // namespace messages

// Reads "major.minor.patch": three non-empty runs of decimal digits joined by
// two dots, each within 64 bits (leading zeros allowed). False, with the
// numbers unspecified, when the text is no version.
bool parseVersionTriple(std::string_view text, std::uint64_t &major, std::uint64_t &minor, std::uint64_t &patch);

// The version directories directly under root that are older than
// currentVersion, as lexically normal paths in ascending order. Links are
// never listed; a root that is missing, a link or no directory lists
// nothing. Throws std::runtime_error "Unable to inspect Zolv cache versions
// in '<root>': <reason>" when the listing fails.
std::vector<std::filesystem::path> listOlderVersionDirectories(const std::filesystem::path &root,
                                                               std::string_view currentVersion);

// Removes each listed older version directory with its first-launch state;
// returns how many were removed. Throws std::runtime_error (and removes
// nothing further) when an entry is no longer a plain directory directly
// under root ("Refusing to remove unsafe Zolv cache path '<path>'") or a
// removal fails ("Unable to remove old Zolv cache '<path>': <reason>",
// "Unable to remove old Zolv first-launch state '<path>': <reason>").
std::uint64_t removeOlderVersionDirectories(const std::filesystem::path &root, std::string_view currentVersion);

// The removal of a list taken earlier by listOlderVersionDirectories: each
// entry is checked again as it stands at the time of its removal.
std::uint64_t removeListedVersionDirectories(const std::filesystem::path &root,
                                             const std::vector<std::filesystem::path> &listed);

// True when the standard-library root is a directory (a link to one counts)
// and markerIsCurrent answers false; a root that is missing or cannot be read
// needs nothing, and the marker is then not read.
bool standardLibraryCacheNeedsPreparation(const std::filesystem::path &libraryRoot,
                                          const std::function<bool()> &markerIsCurrent);

// The two above for this process's cache home and version.
std::vector<std::filesystem::path> listOldVersionCaches();
std::uint64_t removeOldVersionCaches();

// What the first-launch step does, step by step; the product binds each to
// the routine of its name, a test to a double.
class FirstLaunchSteps {
public:
  virtual ~FirstLaunchSteps() = default;
  // standardLibraryCacheNeedsPreparation
  virtual bool needsPreparation() = 0;
  // listOldVersionCaches
  virtual std::vector<std::filesystem::path> listOldVersionCaches() = 0;
  // createFirstLaunchProgressDisplay
  virtual std::unique_ptr<runtime::FirstLaunchProgressDisplay> createDisplay(std::string version,
                                                                             std::uint64_t oldCacheCount) = 0;
  // StandardLibraryBootstrap::ensure
  virtual compiler::StandardLibraryBootstrapResult
  ensure(const compiler::StandardLibraryBootstrap::ProgressCallback &progress) = 0;
  // removeOldVersionCaches
  virtual std::uint64_t removeOldVersionCaches() = 0;
};

// The check above for this process's library root and its cache marker of
// this version, ABI and library.
bool standardLibraryCacheNeedsPreparation();

// The first-launch step over the given steps: nothing when disabled or when
// the library is prepared already; else the display, the bootstrap, and the
// removal of older caches when the user chose it on the display. Errors of
// the bootstrap and of the removal pass through once the display is gone.
void prepareStandardLibraryAfterFirstLaunch(bool enabled, FirstLaunchSteps &steps);

} // namespace zolv
