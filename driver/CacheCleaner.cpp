#include "driver/CacheCleaner.h"

#include "compiler/jit/CompilerCacheAbi.h"
#include "driver/CacheLocations.h"
#include "driver/Runtime.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <iostream>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace zolv {

namespace fs = std::filesystem;

namespace {

constexpr unsigned maximumCleanWorkers = 8;
constexpr std::size_t workItemsPerWorker = 4;
constexpr int maximumPartitionPasses = 16;

bool existsWithoutFollowing(const fs::path &path) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  return !error && fs::exists(status);
}

std::uint64_t removeAsWholeOrThrow(const fs::path &path, std::string_view kind) {
  std::error_code error;
  const std::uint64_t removed = removeCacheTree(path, error);
  if (!error) return removed;
  throw std::runtime_error("Failed to clean " + std::string(kind) + " cache branch '" + path.string() +
                           "': " + platform::errorText(error));
}

unsigned hardwareThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

} // namespace

std::uint64_t removeCacheTree(const fs::path &path, std::error_code &error) {
  if (platform::removeEntry(path, error)) return 1;
  if (error == std::errc::no_such_file_or_directory) {
    error.clear();
    return 0;
  }
  if (error != std::errc::directory_not_empty) return 0;
  return platform::removeTree(path, error);
}

void cleanCurrentVersionCache() {
  // The home must be private; a root that is a link is unlinked, never entered.
  const fs::path root(compiler::versionCacheRootForCleaning(compiler::resolveCacheHome()));
  removeCacheBranch(root, currentBranchKind, false);
  if (root.empty()) return;
  // The seed area is a cache directory too: a link or a foreign directory
  // there is refused, so the mirror below it is never reached through it.
  const fs::path seedArea = root.parent_path() / seedMirrorDirectoryName;
  if (!existsWithoutFollowing(seedArea)) return;
  compiler::checkCacheDirectoryIsPrivate(seedArea);
  const fs::path mirror = seedArea / root.filename();
  compiler::checkCacheBranchIsPrivate(mirror);
  removeCacheBranch(mirror, mirrorBranchKind, true);
}

void removeCacheBranch(const fs::path &path, std::string_view kind, bool isMirror) {
  if (path.empty()) return;
  if (!existsWithoutFollowing(path)) {
    if (!isMirror) std::cout << cleanLinePrefix << 0 << cleanFilesSuffix << " from " << path.string() << '\n';
    return;
  }

  // Free the cache location at once, then delete the moved tree.
  fs::path moved = temporaryCleanPath(path);
  std::error_code error;
  fs::rename(path, moved, error);
  if (error) moved = path;

  const std::uint64_t removed = removeCacheBranchesConcurrently(moved, kind);
  std::cout << cleanLinePrefix << removed << (isMirror ? cleanMirrorFilesSuffix : cleanFilesSuffix) << " from "
            << path.string() << '\n';
}

fs::path temporaryCleanPath(const fs::path &path) {
  return path.parent_path() / (std::string(temporaryCleanPrefix) + path.filename().string() + "-" +
                               std::to_string(platform::monotonicNanoseconds()));
}

std::uint64_t removeCacheBranchesConcurrently(const fs::path &root, std::string_view kind) {
  // Nothing there.
  std::error_code statusError;
  const fs::file_status status = fs::symlink_status(root, statusError);
  if (statusError || !fs::exists(status)) return 0;
  // A link, a file or a pipe is one entry: removed itself, never entered.
  if (!fs::is_directory(status)) return removeAsWholeOrThrow(root, kind);

  // And 3. The workers and their work list.
  const unsigned available = hardwareThreads();
  const unsigned workers = std::min(available, maximumCleanWorkers);
  const std::vector<fs::path> work = partitionCacheTree(root, workItemsPerWorker * workers);

  // Too little to share: the calling thread removes everything.
  if (work.size() < 2 || available < 2) return removeAsWholeOrThrow(root, kind);

  // The workers share the list through one index.
  std::atomic<std::size_t> nextIndex{0};
  std::atomic<std::uint64_t> total{0};
  std::vector<std::thread> threads;
  const std::size_t threadCount = std::min<std::size_t>(work.size(), workers);
  for (std::size_t index = 0; index < threadCount; ++index) {
    try {
      threads.emplace_back(removeCacheBranchWorker, std::cref(work), std::ref(nextIndex), std::ref(total));
    } catch (const std::system_error &) {
      break;
    }
  }
  for (std::thread &thread : threads) thread.join();

  // What the workers left, and the root itself.
  return total.load() + removeAsWholeOrThrow(root, kind);
}

std::vector<fs::path> partitionCacheTree(const fs::path &root, std::size_t targetCount) {
  std::vector<fs::path> result;
  std::vector<fs::path> frontier{root};
  std::vector<std::string> names;
  for (int pass = 0; pass < maximumPartitionPasses && !frontier.empty() &&
                     result.size() + frontier.size() < targetCount;
       ++pass) {
    std::vector<fs::path> next;
    for (const fs::path &directory : frontier) {
      // Only real directories are listed and collected; a link is neither.
      std::error_code error;
      if (!platform::listSubdirectoriesWithoutFollowing(directory, names, error) || names.empty()) {
        result.push_back(directory);
        continue;
      }
      for (const std::string &name : names) next.push_back(directory / name);
    }
    frontier = std::move(next);
  }
  result.insert(result.end(), frontier.begin(), frontier.end());
  return result;
}

void removeCacheBranchWorker(const std::vector<fs::path> &work, std::atomic<std::size_t> &nextIndex,
                             std::atomic<std::uint64_t> &total) {
  try {
    for (;;) {
      const std::size_t index = nextIndex.fetch_add(1);
      if (index >= work.size()) return;
      std::error_code error;
      const std::uint64_t removed = removeCacheTree(work[index], error);
      // What a failed item left behind is removed, or reported, with the root.
      if (!error) total.fetch_add(removed);
    }
  } catch (const std::bad_alloc &) {
    return;
  }
}

bool isCompilerAbiStampStale() {
  // The announcement follows the pipeline's own reading of the stamp, so it
  // is printed exactly when the pipeline rebuilds the branch.
  return !compiler::compilerAbiStampIsCurrent(compiler::compilerAbiStampPath());
}

bool standardLibraryNeedsRebuild() {
  if (compiler::Runtime::getInstance().standardLibraryRoot().empty()) return false;
  return isCompilerAbiStampStale();
}

} // namespace zolv
