#include "driver/FirstLaunch.h"

#include "compiler/jit/StandardLibraryCacheMarker.h"
#include "driver/CacheCleaner.h"
#include "driver/FirstLaunchProgressDisplay.h"
#include "driver/Runtime.h"
#include "driver/Version.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <stdexcept>
#include <system_error>

namespace zolv {

namespace fs = std::filesystem;

namespace {

using VersionTriple = std::array<std::uint64_t, 3>;

bool parseVersionPart(std::string_view part, std::uint64_t &value) {
  if (part.empty()) return false;
  if (!std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  return error == std::errc() && end == part.data() + part.size();
}

// The root as the safety rule compares parents with it: lexically normal,
// without a trailing separator.
fs::path normalCacheHome(const fs::path &root) {
  fs::path normal = root.lexically_normal();
  if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
  return normal;
}

// A plain directory (not a link) directly under the cache home, as the path
// stands now.
bool isPlainDirectoryUnder(const fs::path &path, const fs::path &home) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  return !error && fs::is_directory(status) && path.parent_path() == home;
}

// Removes a tree through the cache cleaner's walk; "<prefix><path>': <reason>"
// on failure. A missing path is no error.
void removeOldTreeOrThrow(const fs::path &path, const fs::path &named, std::string_view prefix) {
  std::error_code error;
  removeCacheTree(path, error);
  if (error) throw std::runtime_error(std::string(prefix) + named.string() + "': " + platform::errorText(error));
}

compiler::StandardLibraryBootstrapProgress firstLaunchEvent(std::int32_t phase, std::uint64_t count) {
  compiler::StandardLibraryBootstrapProgress event;
  event.phase = phase;
  event.completed = count;
  event.total = count;
  return event;
}

} // namespace

bool parseVersionTriple(std::string_view text, std::uint64_t &major, std::uint64_t &minor, std::uint64_t &patch) {
  const std::size_t first = text.find('.');
  if (first == std::string_view::npos) return false;
  const std::size_t second = text.find('.', first + 1);
  if (second == std::string_view::npos) return false;
  return parseVersionPart(text.substr(0, first), major) &&
         parseVersionPart(text.substr(first + 1, second - first - 1), minor) &&
         parseVersionPart(text.substr(second + 1), patch);
}

std::vector<fs::path> listOlderVersionDirectories(const fs::path &root, std::string_view currentVersion) {
  std::vector<fs::path> older;
  VersionTriple current{};
  if (!parseVersionTriple(currentVersion, current[0], current[1], current[2])) return older;

  // The root itself must be a directory; a link to one is not.
  std::error_code error;
  const fs::file_status rootStatus = fs::symlink_status(root, error);
  if (error || !fs::is_directory(rootStatus)) return older;

  const auto fail = [&root](const std::error_code &cause) {
    throw std::runtime_error(std::string(messages::inspectCacheVersionsFailed) + root.string() +
                             "': " + platform::errorText(cause));
  };
  fs::directory_iterator entry(root, fs::directory_options::skip_permission_denied, error);
  if (error) fail(error);
  for (const fs::directory_iterator end; entry != end; entry.increment(error)) {
    if (error) fail(error);
    std::error_code statusError;
    const fs::file_status status = entry->symlink_status(statusError);
    if (statusError || !fs::is_directory(status)) continue;
    VersionTriple version{};
    if (!parseVersionTriple(entry->path().filename().string(), version[0], version[1], version[2])) continue;
    if (version < current) older.push_back(entry->path().lexically_normal());
  }
  if (error) fail(error);
  std::sort(older.begin(), older.end());
  return older;
}

std::uint64_t removeOlderVersionDirectories(const fs::path &root, std::string_view currentVersion) {
  return removeListedVersionDirectories(root, listOlderVersionDirectories(root, currentVersion));
}

std::uint64_t removeListedVersionDirectories(const fs::path &root, const std::vector<fs::path> &listed) {
  const fs::path home = normalCacheHome(root);
  std::uint64_t removed = 0;
  for (const fs::path &path : listed) {
    const fs::path target = path.lexically_normal();
    std::error_code error;
    if (!fs::exists(fs::symlink_status(target, error)) || error) continue; // gone since the listing, or unreadable
    // Checked as it stands now: it may have turned into a link since the
    // listing. The walk below would still only unlink a link, never enter it.
    if (!isPlainDirectoryUnder(target, home)) {
      throw std::runtime_error(std::string(messages::unsafeCachePathRefused) + target.string() + "'");
    }
    removeOldTreeOrThrow(target, path, messages::oldCacheRemovalFailed);

    // The version's first-launch state, reached only through a state tree
    // that is itself a plain directory of the cache home: a link there
    // would lead the removal out of the cache.
    const fs::path stateTree = home / compiler::firstLaunchStateDirectoryName;
    const fs::path state = stateTree / target.filename();
    std::error_code stateError;
    const fs::file_status treeStatus = fs::symlink_status(stateTree, stateError);
    if (!stateError && fs::exists(treeStatus)) {
      if (!fs::is_directory(treeStatus)) {
        throw std::runtime_error(std::string(messages::unsafeCachePathRefused) + state.string() + "'");
      }
      removeOldTreeOrThrow(state, state, messages::oldFirstLaunchStateRemovalFailed);
    }
    ++removed;
  }
  return removed;
}

bool standardLibraryCacheNeedsPreparation(const fs::path &libraryRoot, const std::function<bool()> &markerIsCurrent) {
  if (libraryRoot.empty()) return false;
  std::error_code error;
  const fs::file_status status = fs::status(libraryRoot, error);
  if (error || !fs::is_directory(status)) return false;
  return !markerIsCurrent();
}

std::vector<fs::path> listOldVersionCaches() {
  const fs::path versionRoot(compiler::Runtime::getInstance().versionCacheRoot());
  return listOlderVersionDirectories(versionRoot.parent_path(), zolvVersion);
}

std::uint64_t removeOldVersionCaches() {
  const fs::path versionRoot(compiler::Runtime::getInstance().versionCacheRoot());
  return removeOlderVersionDirectories(versionRoot.parent_path(), zolvVersion);
}

bool standardLibraryCacheNeedsPreparation() {
  return standardLibraryCacheNeedsPreparation(fs::path(compiler::Runtime::getInstance().standardLibraryRoot()), [] {
    return compiler::readStandardLibraryCacheMarker(compiler::expectedStandardLibraryCacheMarker());
  });
}

void prepareStandardLibraryAfterFirstLaunch(bool enabled, FirstLaunchSteps &steps) {
  // Nothing to do once the library of this version is prepared.
  if (!enabled || !steps.needsPreparation()) return;
  // And 3. Older versions are listed before the bootstrap; the display offers their removal.
  const std::vector<fs::path> old = steps.listOldVersionCaches();
  const std::unique_ptr<runtime::FirstLaunchProgressDisplay> display = steps.createDisplay(zolvVersion, old.size());
  // The bootstrap reports to the display.
  const compiler::StandardLibraryBootstrapResult result =
      steps.ensure([&display](const compiler::StandardLibraryBootstrapProgress &progress) {
        display->update(progress);
      });
  // And 6. Another process may have prepared it meanwhile.
  const std::uint64_t count = result.total == 0 ? 1 : result.total;
  if (!result.compiled) display->update(firstLaunchEvent(3, count));
  // The removal the user chose.
  if (display->wantsOldCacheRemoval()) {
    display->update(firstLaunchEvent(2, count));
    steps.removeOldVersionCaches();
    display->update(firstLaunchEvent(3, count));
  }
  // The display ends with this scope.
}

} // namespace zolv
