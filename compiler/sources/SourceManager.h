// SourceManager: the process-wide, thread-safe view of source files on disk.
//
// Any path text becomes a canonical source key (absolute, lexically normal,
// no trailing separator, case kept; links are not resolved). Per key an Entry
// holds three snapshots filled on first use: status, text and declaration
// metadata. A published snapshot is immutable and served without locks until
// the program reports a change or the caches are cleared; the disk is never
// watched. Each thread keeps its own key and entry caches, stamped with the
// manager's generation and dropped when a clear moves it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "compiler/sources/AtomicSnapshot.h"
#include "compiler/sources/SourceDeclarationMetadata.h"
#include "compiler/sources/SourceHashing.h"

namespace zolv::compiler {

struct SourceContents;

class SourceManager {
public:
  // The cached facts of one canonical key. Never changes its key.
  struct Entry {
    struct StatusSnapshot {
      bool exists = false;
      bool isRegularFile = false;
      bool isDirectory = false;
      bool writeTimeKnown = false;
      // File-clock ticks (100 ns since 1601-01-01 UTC); the smallest value until read.
      std::int64_t writeTime = std::numeric_limits<std::int64_t>::min();
      std::uint64_t size = 0;  // of a regular file, read with the time
    };
    struct ContentsSnapshot {
      std::shared_ptr<const SourceContents> contents;  // null: the file could not be read
    };

    explicit Entry(std::string canonicalKey);
    Entry(const Entry &) = delete;
    Entry &operator=(const Entry &) = delete;

    const std::string key;
    const std::filesystem::path path;
    AtomicSnapshot<StatusSnapshot> statusSnapshot;
    std::mutex statusMutex;
    AtomicSnapshot<ContentsSnapshot> contentsSnapshot;
    std::mutex contentsMutex;
    AtomicSnapshot<SourceDeclarationMetadata> metadataSnapshot;
    std::mutex metadataMutex;
    // Raised after every store into the snapshot of that kind (under its
    // mutex), so that a thread's memo of a snapshot knows when it is stale.
    std::atomic<std::uint64_t> statusVersion{1};
    std::atomic<std::uint64_t> contentsVersion{1};
    std::atomic<std::uint64_t> metadataVersion{1};
  };
  using StatusSnapshot = Entry::StatusSnapshot;
  // A thread's own record of an entry: the entry and its memoised snapshots
  // (defined with the per-thread caches).
  struct CachedEntry;
  using MetadataFactory = std::function<SourceDeclarationMetadata()>;

  // The process-wide manager, created on first use.
  static SourceManager &instance();

  SourceManager(const SourceManager &) = delete;
  SourceManager &operator=(const SourceManager &) = delete;

  // The canonical key of a path text; empty for an empty text.
  std::string canonicalPath(std::string_view path);
  std::string canonicalPathOf(const std::filesystem::path &path);
  // canonicalPath without a copy: the view stays valid until this thread's
  // next call into the SourceManager.
  std::string_view canonicalPathView(std::string_view path);

  // The entry of a path's key, created on first request; null for an empty key.
  std::shared_ptr<Entry> findOrCreateEntry(std::string_view path);

  // The file's text, read at most once per entry; null when it cannot be read.
  std::shared_ptr<const SourceContents> readContents(std::string_view path);
  std::shared_ptr<const SourceContents> readContentsAtPath(const std::filesystem::path &path);

  StatusSnapshot status(std::string_view path);
  StatusSnapshot statusOf(const std::filesystem::path &path);

  // True with the time stored when the file exists and its time was read.
  bool lastWriteTime(std::string_view path, std::int64_t &time);
  bool lastWriteTimeOf(const std::filesystem::path &path, std::int64_t &time);

  // The file's metadata, computed at most once per entry by the factory.
  // Null for an empty key or factory; an exception of the factory reaches the caller.
  std::shared_ptr<const SourceDeclarationMetadata> declarationMetadata(std::string_view path,
                                                                       const MetadataFactory &factory);

  // Clears all three snapshots of the entry.
  void invalidateEntry(std::string_view path);
  // Clears the metadata snapshot only.
  void invalidatePath(const std::filesystem::path &path);

  // After the program itself wrote or removed a file: replaces the status
  // snapshot (time unknown) and, when it exists, forgets a failed read.
  void noteFileWrittenKey(std::string_view path, bool exists, bool isRegularFile, bool isDirectory);
  void noteFileWritten(const std::filesystem::path &path, bool exists, bool isRegularFile, bool isDirectory);

  // Forgets every key and entry; every thread drops its caches at its next lookup.
  void clearCaches();

  // The keys whose cached facts another process has since made wrong: a file
  // that appeared or vanished, changed its type, or carries another write
  // time or size than the status its text was read with. Only entries that
  // hold a status or a text are looked at (one status query each), and none
  // for which skip answers true; nothing is invalidated here. When given,
  // textDiffers is asked about every text whose file still carries the time
  // and size it was read with (a file rewritten within the clock's
  // resolution, or restored with its old time), and answers whether the
  // file's bytes are other than the text.
  using TextComparer = std::function<bool(const std::string &key, const SourceContents &text)>;
  std::vector<std::string> keysChangedOnDisk(const std::function<bool(const std::string &key)> &skip,
                                             const TextComparer &textDiffers = {});

private:
  SourceManager() = default;

  using KeyMap = std::unordered_map<std::string, std::string, TransparentStringHash, std::equal_to<>>;
  using EntryMap =
      std::unordered_map<std::string, std::shared_ptr<Entry>, TransparentStringHash, std::equal_to<>>;

  static constexpr std::size_t kStripeCount = 64;

  // The record of a path's entry in this thread's cache, valid until the
  // thread's next lookup; null for an empty key.
  CachedEntry *cachedEntry(std::string_view path);
  std::string computeCanonicalPath(std::string_view path);

  std::shared_mutex pathLock_;
  KeyMap canonicalPaths_;
  std::array<std::mutex, kStripeCount> canonicalStripes_;
  std::shared_mutex entryLock_;
  EntryMap entries_;
  std::atomic<std::uint64_t> generation_{1};
};

// A file's write time as the cache compares it with an object's: a time
// ahead of the clock (a file saved under a clock ahead of this one) counts as
// the instant this process first met such a time, an instant after every
// write before it, so objects that this process builds from the file are
// current and those of earlier processes are not, until the clock reaches
// the file's time.
std::int64_t comparableWriteTime(std::int64_t time);

} // namespace zolv::compiler
