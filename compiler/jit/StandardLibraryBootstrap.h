// StandardLibraryBootstrap: preparing this version's standard-library cache
// once, under a lock shared by all processes (the compiler ABI stamp, the
// installation's seed, and on request every non-generic unit compiled), and
// recording it in a marker that later runs read and trust. Units left out
// compile when a program first needs them, as any stale or missing cached
// object does.
#pragma once

#include "platform/FileLock.h"

#include <cstdint>
#include <functional>
#include <string>

namespace zolv::compiler {

// One progress event of the bootstrap (the receiver copies what it keeps).
struct StandardLibraryBootstrapProgress {
  std::int32_t phase = 0;      // 0 analysing, 1 building, 2 removing older caches, 3 ready
  std::uint64_t completed = 0; // units finished so far
  std::uint64_t total = 0;     // units to compile in this run
  std::string unitPath;        // the unit the event is about (phase 1 only)
  std::string detail;          // that unit's package text (phase 1 only)
};

// What ensure did: all false and 0 when the marker was already current.
struct StandardLibraryBootstrapResult {
  bool compiled = false;       // this call compiled the library
  std::uint64_t completed = 0; // the last count the compiler reported
  std::uint64_t total = 0;     // the last total the compiler reported
};

// How much of the library a preparation compiles: every unit (a cache seed,
// the tests' shared cache), or none, each unit then compiled the first time
// a program needs it.
enum class StandardLibraryPreparation { WholeLibrary, OnDemand };

class StandardLibraryBootstrap {
public:
  using ProgressCallback = std::function<void(const StandardLibraryBootstrapProgress &)>;

  // Prepares the library unless the marker says it is current; the callback
  // may be empty. On demand, nothing is compiled: the result says compiled
  // with no units, and phase 3 follows phase 0. Throws std::runtime_error, or
  // what the compilation throws (the marker is then not written and the next
  // run tries again).
  static StandardLibraryBootstrapResult
  ensure(const ProgressCallback &progress,
         StandardLibraryPreparation preparation = StandardLibraryPreparation::WholeLibrary);
};

// The environment variable that asks a first launch to compile the whole
// library (prepare-cache-seed.sh, the tests' shared cache); set to "1".
inline constexpr const char *wholeLibraryPreparationVariable = "ZOLV_PREPARE_WHOLE_LIBRARY";

} // namespace zolv::compiler

#include <filesystem>
#include <vector>

namespace zolv::compiler {

// The held inter-process lock of one library's preparation: the lock file,
// open and locked with flock(2). Destroying it closes the file, which
// releases the lock; the file itself stays for the next preparation.
class StandardLibraryCacheLock {
public:
  StandardLibraryCacheLock(std::filesystem::path path, platform::FileLock lock)
      : path_(std::move(path)), lock_(std::move(lock)) {}
  StandardLibraryCacheLock(StandardLibraryCacheLock &&other) noexcept;
  StandardLibraryCacheLock &operator=(StandardLibraryCacheLock &&) = delete;
  StandardLibraryCacheLock(const StandardLibraryCacheLock &) = delete;
  StandardLibraryCacheLock &operator=(const StandardLibraryCacheLock &) = delete;
  ~StandardLibraryCacheLock();

  const std::filesystem::path &path() const { return path_; }
  // Closes the file early; idempotent.
  void release();

private:
  std::filesystem::path path_;
  platform::FileLock lock_;
};

// The lock file of a first-launch state directory: its parent /
// (".stdlib-bootstrap-" + its last component + ".lock").
std::filesystem::path standardLibraryCacheLockPath(const std::filesystem::path &stateDirectory);

// Takes the lock of the state directory, creating the lock's directory (and
// its ancestors) first; waits in 50 ms steps while another process holds it.
// Throws std::runtime_error "Unable to create Zolv cache root '...': ..." or
// "Unable to lock Zolv standard-library cache: open failed: ..." / "...:
// flock failed: ...".
StandardLibraryCacheLock lockStandardLibraryCache(const std::filesystem::path &stateDirectory);

// Every non-generic ".zv" regular file below the root (symbolic links are
// skipped, never followed), as lexically normal path texts sorted by byte
// value. A missing root gives an empty list; a failing walk throws
// std::runtime_error "Unable to enumerate Zolv standard library '...': ...".
std::vector<std::string> enumerateStandardLibrarySources(const std::filesystem::path &root);

// Whether the first type header named after the file declares generic
// parameters; false when the file cannot be read or no header is so named.
bool isGenericTypeSource(const std::filesystem::path &source);

// The package text shown beside a unit: the directories between the root and
// the unit joined with "." ("zolv.collections"); empty directly in the root;
// the holding directory's name for a unit outside the root.
std::string progressUnitDetail(const std::filesystem::path &unit, const std::filesystem::path &root);

} // namespace zolv::compiler
