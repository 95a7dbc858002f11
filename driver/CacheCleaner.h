// `--clean` and the compiler-ABI check of the driver.
//
// main calls, in this order: cleanCurrentVersionCache() when --clean is given
// (after option checks, before the collector starts), and
// standardLibraryNeedsRebuild() after Runtime::initialize for a script, a run
// list or a build, printing rebuildingStandardLibraryMessage when it is true.
#pragma once

#include "compiler/jit/CompilerCacheAbi.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace zolv {

inline constexpr std::string_view cleanLinePrefix = "[clean] removed ";
inline constexpr std::string_view cleanFilesSuffix = " file(s)";
inline constexpr std::string_view cleanMirrorFilesSuffix = " legacy cache mirror file(s)";
inline constexpr std::string_view currentBranchKind = "current";
inline constexpr std::string_view mirrorBranchKind = "legacy mirror";
inline constexpr std::string_view seedMirrorDirectoryName = "_seed";
inline constexpr std::string_view temporaryCleanPrefix = ".zolv-clean-";
inline constexpr std::string_view rebuildingStandardLibraryMessage = "[zolv] Rebuilding standard library cache...";

// Removes this version's cache branch and its "_seed" mirror, printing one
// "[clean] " line per branch to standard output; throws std::runtime_error
// "Failed to clean <kind> cache branch '<path>': <reason>" on failure.
void cleanCurrentVersionCache();

// Removes one branch and prints its line (nothing for a missing mirror).
void removeCacheBranch(const std::filesystem::path &path, std::string_view kind, bool isMirror);

// Deletes a path as a single entry, or the whole tree below it when it is a
// non-empty directory. Links are removed, never followed or entered. Returns
// the number of entries removed; an absent path removes 0 and is no error.
std::uint64_t removeCacheTree(const std::filesystem::path &path, std::error_code &error);

// The hidden sibling a branch is moved to before it is deleted.
std::filesystem::path temporaryCleanPath(const std::filesystem::path &path);

// Removes a whole tree, on up to 8 threads when that pays; returns the number
// of entries removed (files, links and directories, the root included).
std::uint64_t removeCacheBranchesConcurrently(const std::filesystem::path &root, std::string_view kind);

// The breadth-first work list of the parallel removal.
std::vector<std::filesystem::path> partitionCacheTree(const std::filesystem::path &root, std::size_t targetCount);

// The body of each removal thread: takes items by the shared index and adds
// what it removed to the shared total.
void removeCacheBranchWorker(const std::vector<std::filesystem::path> &work, std::atomic<std::size_t> &nextIndex,
                             std::atomic<std::uint64_t> &total);

// True when the ABI stamp of the version cache root is missing, unreadable or
// its first line does not hold the current ABI number: exactly when the
// compile pipeline will rebuild the branch (compilerAbiStampIsCurrent).
bool isCompilerAbiStampStale();

// False without a standard library; otherwise isCompilerAbiStampStale().
bool standardLibraryNeedsRebuild();

} // namespace zolv
