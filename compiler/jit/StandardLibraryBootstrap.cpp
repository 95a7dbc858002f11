/*
 * Prepares the standard-library cache under an inter-process lock and skips the work when the
 * marker already matches. The marker is read once without the lock and again with it; then either
 * it is written at once or all enumerated sources are compiled before it is written. The lock is
 * held until ensure returns or throws, so a waiting process sees the finished marker or takes over
 * the work. The other functions choose the sources to compile and word the progress events.
 */
#include "compiler/jit/StandardLibraryBootstrap.h"

#include "compiler/base/Settings.h"
#include "compiler/base/SourcePaths.h"
#include "compiler/jit/Compiler.h"
#include "compiler/jit/CompilerCacheCheck.h"
#include "compiler/jit/StandardLibraryCacheMarker.h"
#include "compiler/sources/SourceContents.h"
#include "compiler/sources/SourceLineClassifiers.h"
#include "compiler/sources/SourceManager.h"
#include "platform/FileLock.h"
#include "platform/FileStat.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <system_error>
#include <set>
#include <thread>
#include <utility>

namespace zolv::compiler {

namespace fs = std::filesystem;

// Both objects still run release when destroyed, so the file lock moved from must no longer hold
// the file.
StandardLibraryCacheLock::StandardLibraryCacheLock(StandardLibraryCacheLock &&other) noexcept
    : path_(std::move(other.path_)), lock_(std::move(other.lock_)) {}

StandardLibraryCacheLock::~StandardLibraryCacheLock() { release(); }

void StandardLibraryCacheLock::release() { lock_.release(); }

// The file lies beside the state directory, not in it: "/c/v1/std" gives
// "/c/v1/.stdlib-bootstrap-std.lock".
fs::path standardLibraryCacheLockPath(const fs::path &stateDirectory) {
  return stateDirectory.parent_path() / (".stdlib-bootstrap-" + stateDirectory.filename().string() + ".lock");
}

StandardLibraryCacheLock lockStandardLibraryCache(const fs::path &stateDirectory) {
  const fs::path lockDirectory = stateDirectory.parent_path();
  // The directory must exist first, since opening the lock file creates the file but not its
  // parents.
  if (std::error_code made; !platform::createPrivateDirectories(lockDirectory, made)) {
    throw std::runtime_error("Unable to create Zolv cache root '" + lockDirectory.string() + "': " + made.message());
  }
  const fs::path lockPath = standardLibraryCacheLockPath(stateDirectory);
  std::error_code error;
  platform::FileLock file = platform::FileLock::openUnlocked(lockPath, true, error);
  if (!file.owns()) {
    throw std::runtime_error(std::string("Unable to lock Zolv standard-library cache: open failed: ") + error.message());
  }
  // Only a lock held elsewhere leads to another round; a failed attempt throws at once. There is
  // no time limit, so the wait lasts as long as the holder's preparation.
  for (;;) {
    const platform::FileLock::Attempt attempt = file.tryLock(error);
    if (attempt == platform::FileLock::Attempt::Taken) break;
    if (attempt == platform::FileLock::Attempt::Failed) {
      throw std::runtime_error(std::string("Unable to lock Zolv standard-library cache: flock failed: ") +
                               error.message());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The caller must keep the returned object alive for as long as it needs the lock.
  return StandardLibraryCacheLock(lockPath, std::move(file));
}

bool isGenericTypeSource(const fs::path &source) {
  const std::shared_ptr<const SourceContents> contents = SourceManager::instance().readContentsAtPath(source);
  // An unreadable source counts as non-generic and so stays in the list to compile.
  if (!contents) return false;
  const std::string stem = source.stem().string();
  std::string_view text = contents->text;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // A last line without a newline has to end the loop here: npos + 1 wraps to 0, and the same
    // text would be scanned forever.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    TypeDeclarationHeader header;
    // Headers of other types in the file are passed over; the first one named after the file
    // decides.
    if (parseTypeDeclarationHeaderLine(line, header) && header.name == stem) {
      return !header.genericParameterText.empty();
    }
  }
  return false;
}

std::vector<std::string> enumerateStandardLibrarySources(const fs::path &root) {
  std::vector<std::string> sources;
  std::error_code error;
  // A root whose existence cannot be determined also gives the empty list, which ensure turns into
  // an exception.
  if (!fs::exists(root, error)) return sources;
  const auto fail = [&root](const std::error_code &code) {
    throw std::runtime_error("Unable to enumerate Zolv standard library '" + root.string() + "': " + code.message());
  };
  // Directory links are entered (a build tree links its library's package
  // directories to the sources), each directory once, so that a link loop
  // ends; a link to a file is never a unit.
  std::set<std::pair<std::uint64_t, std::uint64_t>> entered;
  platform::FileStat rootStatus;
  // The root is recorded before the walk, so a link below it that leads back to it is not entered.
  if (platform::statFile(root, rootStatus)) entered.insert({rootStatus.device, rootStatus.inode});
  fs::recursive_directory_iterator walk(
      root, fs::directory_options::skip_permission_denied | fs::directory_options::follow_directory_symlink, error);
  if (error) fail(error);
  for (const fs::recursive_directory_iterator end; walk != end; walk.increment(error)) {
    if (error) fail(error);
    const fs::path &path = walk->path();
    std::error_code statusError;
    // Two statuses are needed: this one describes the entry itself, the followed one its target.
    // Together they tell a linked directory, which is entered, from a linked file, which is
    // dropped.
    const fs::file_status own = fs::symlink_status(path, statusError);
    if (statusError) continue;
    platform::FileStat followed;
    if (!platform::statFile(path, followed)) continue;
    if (followed.isDirectory) {
      // Device and inode identify a directory whatever path leads to it; a second arrival is not
      // descended into.
      if (!entered.insert({followed.device, followed.inode}).second) walk.disable_recursion_pending();
      continue;
    }
    if (fs::is_symlink(own) || !followed.isRegularFile) continue;
    if (path.extension() != ".zv") continue;
    // The costliest test comes last, because it reads the file.
    if (isGenericTypeSource(path)) continue;
    sources.push_back(path.lexically_normal().string());
  }
  // A failed increment leaves the iterator at the end, so the loop can stop before its own check
  // sees the error.
  if (error) fail(error);
  // The order of a directory walk is unspecified; sorting makes the compile order repeatable.
  std::sort(sources.begin(), sources.end());
  return sources;
}

std::string progressUnitDetail(const fs::path &unit, const fs::path &root) {
  const fs::path relative = lexicallyRelativeLongPathAware(unit, root);
  const std::string text = relative.string();
  // A unit outside the root: "/other/pkg/A.zv" against "/lib" is "../other/pkg/A.zv", which yields
  // "pkg".
  if (relative.empty() || text == "." || text.starts_with("..")) return unit.parent_path().filename().string();
  std::string detail;
  // For "zolv/collections/List.zv" the parts are "zolv" and "collections". A unit directly in the
  // root has no parent part, and the text stays empty.
  for (const fs::path &part : relative.parent_path()) {
    if (!detail.empty()) detail += '.';
    detail += part.string();
  }
  return detail;
}

StandardLibraryBootstrapResult StandardLibraryBootstrap::ensure(const ProgressCallback &progress,
                                                                StandardLibraryPreparation preparation) {
  StandardLibraryBootstrapResult result;
  StandardLibraryCacheMarker expected = expectedStandardLibraryCacheMarker();
  // The usual run ends here without touching the lock.
  if (readStandardLibraryCacheMarker(expected)) return result;

  StandardLibraryCacheLock lock = lockStandardLibraryCache(expected.markerPath.parent_path());
  // Another process may have finished the preparation while this one waited. Without this second
  // read both would do the whole work.
  expected = expectedStandardLibraryCacheMarker();
  if (readStandardLibraryCacheMarker(expected)) return result;

  if (progress) progress({0, 0, 0, {}, {}});
  ensureCompilerCacheAbi();

  result.compiled = true;
  if (preparation == StandardLibraryPreparation::OnDemand) {
    // Each unit compiles, with the units it depends on, when a program first
    // needs it: the freshness check of its cached object finds none.
    writeStandardLibraryCacheMarker(expectedStandardLibraryCacheMarker());
    if (progress) progress({3, 0, 0, {}, {}});
    return result;
  }

  const fs::path root(settings().standardLibraryRoot());
  const std::vector<std::string> sources = enumerateStandardLibrarySources(root);
  // Going on with an empty list would write a marker for a library that was never compiled.
  if (sources.empty()) {
    throw std::runtime_error("Zolv standard library contains no compilable source units: " + root.string());
  }

  // The callback writes into the local result, which therefore keeps the counts of the last
  // report; they stay 0 if none arrives.
  Compiler::precompileSources(sources, nullptr, [&](const Compiler::CompilationProgress &report) {
    result.completed = report.completed;
    result.total = report.total;
    if (progress) progress({1, report.completed, report.total, report.name, progressUnitDetail(report.name, root)});
  });

  writeStandardLibraryCacheMarker(expectedStandardLibraryCacheMarker());
  // The total stands in for the completed count, so the final event reads as full whatever the
  // last report said.
  if (progress) progress({3, result.total, result.total, {}, {}});
  return result;
}

} // namespace zolv::compiler
