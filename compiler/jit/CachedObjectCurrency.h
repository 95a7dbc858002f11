// Whether a unit's cached object may be used instead of compiling the unit:
// the file facts of source and object, the object's manifest (log level,
// dependencies and their API hashes), memoised per process. Never throws for
// missing or unreadable files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>

namespace zolv::compiler {

// The five facts of one currency test. Times are file-clock ticks; the
// smallest value when the file is not present.
struct CachedObjectCurrency {
  bool stale = true;
  bool sourcePresent = false;
  bool objectPresent = false;
  std::int64_t sourceTime = std::numeric_limits<std::int64_t>::min();
  std::int64_t objectTime = std::numeric_limits<std::int64_t>::min();
};

// The decision, in order: forced; a stale bundle object; a transient
// generated instance built by an earlier process; the memo and the fresh
// objects of this process; a missing object; a vanished source (current); an
// object older than its source; another log level; changed dependencies.
CachedObjectCurrency isCachedObjectStale(const std::filesystem::path &sourcePath,
                                         const std::filesystem::path &objectPath, bool forceRebuild);

// A generated generic instance made for a transient unit is rebuilt once in
// every process that uses it.
bool isTransientGenericInstanceObjectStale(const std::filesystem::path &sourcePath,
                                           const std::filesystem::path &objectPath);
// The object was built under another compile-time log level and its code
// depends on the level.
bool isLogLevelMismatch(const std::filesystem::path &sourcePath, const std::filesystem::path &objectPath);
// A dependency recorded in the object's manifest changed in a way that matters.
bool haveDependenciesChanged(const std::filesystem::path &objectPath);

// A class-path dependency recorded in the object no longer is the first file
// of its name on the class path (another folder's file takes its place, or
// none is found).
bool hasClassPathNameMoved(const std::filesystem::path &objectPath);

// After the ABI check: the source's cached object is present and current.
bool hasCurrentCachedObject(const std::string &sourcePath);

// A freshly published object: the unit is current without reading its
// object again, and every other unit's memoised answer is dropped, since it
// may depend on this one.
void recordFreshObject(const std::filesystem::path &sourcePath, const std::filesystem::path &objectPath);

// Empties the memo and the fresh-object set (the compiler cache was reset).
void clearCachedObjectCurrencyMemo();

} // namespace zolv::compiler
