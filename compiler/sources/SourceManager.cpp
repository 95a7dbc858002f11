#include "compiler/sources/SourceManager.h"

#include <system_error>
#include <type_traits>
#include <vector>

#include "compiler/base/SourcePaths.h"
#include "compiler/sources/SourceContents.h"
#include "platform/FileRead.h"
#include "platform/FileStat.h"
#include "platform/FileSystem.h"

namespace zolv::compiler {

namespace fs = std::filesystem;

namespace {

// One thread's memo of a published snapshot: valid while the entry's version
// of that kind still has the value it was taken under.
template <typename T>
struct SnapshotMemo {
  std::uint64_t version = 0;
  std::shared_ptr<const T> snapshot;
};

} // namespace

struct SourceManager::CachedEntry {
  std::shared_ptr<Entry> entry;
  SnapshotMemo<Entry::StatusSnapshot> status;
  SnapshotMemo<Entry::ContentsSnapshot> contents;
  SnapshotMemo<SourceDeclarationMetadata> metadata;
};

namespace {

// Each thread's own caches, stamped with the manager's generation they were
// filled under (0 at creation). Touched only by their thread.
struct ManagerThreadCaches {
  std::uint64_t keyStamp = 0;
  std::unordered_map<std::string, std::string, TransparentStringHash, std::equal_to<>> keys;
  std::uint64_t entryStamp = 0;
  std::unordered_map<std::string, SourceManager::CachedEntry, TransparentStringHash, std::equal_to<>> entries;
};

thread_local ManagerThreadCaches managerThreadCaches;

// The published snapshot, from this thread's memo while the version has not
// moved (no lock, no shared write), else loaded and memoised. A memo is never
// newer than its version claims: the version is read before the snapshot.
template <typename T>
const std::shared_ptr<const T> &memoisedSnapshot(SnapshotMemo<T> &memo, const AtomicSnapshot<T> &slot,
                                                 const std::atomic<std::uint64_t> &version) {
  const std::uint64_t current = version.load(std::memory_order_acquire);
  if (memo.version != current) {
    memo.snapshot = slot.load();
    memo.version = current;
  }
  return memo.snapshot;
}

// Publishes a snapshot of one kind; the caller holds the kind's mutex.
template <typename T>
void publish(AtomicSnapshot<T> &slot, std::atomic<std::uint64_t> &version,
             std::type_identity_t<std::shared_ptr<const T>> snapshot) {
  slot.store(std::move(snapshot));
  version.fetch_add(1, std::memory_order_acq_rel);
}

// Lexically normal form of a '/'-separated path: "." and empty elements
// dropped, "name/.." folded, ".." after the root dropped, no trailing
// separator; "." for an empty relative result.
std::string lexicallyNormalKey(std::string_view path) {
  const bool absolute = !path.empty() && path.front() == '/';
  std::vector<std::string_view> elements;
  std::size_t position = 0;
  while (position <= path.size()) {
    std::size_t end = path.find('/', position);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view element = path.substr(position, end - position);
    position = end + 1;
    if (element.empty() || element == ".") continue;
    if (element == "..") {
      if (!elements.empty() && elements.back() != "..") {
        elements.pop_back();
        continue;
      }
      if (absolute) continue;
    }
    elements.push_back(element);
  }

  std::string key;
  if (absolute) key = "/";
  for (std::size_t index = 0; index < elements.size(); ++index) {
    if (index > 0) key += '/';
    key += elements[index];
  }
  if (key.empty()) key = ".";
  return key;
}

// The directory relative paths are resolved against: the current directory
// when first needed, lexically normal; "." when it cannot be obtained.
const std::string &baseDirectory() {
  static const std::string base = [] {
    std::error_code error;
    const fs::path current = fs::current_path(error);
    if (error || current.empty()) return std::string(".");
    return lexicallyNormalKey(current.native());
  }();
  return base;
}

} // namespace

SourceManager::Entry::Entry(std::string canonicalKey) : key(std::move(canonicalKey)), path(key) {}

SourceManager &SourceManager::instance() {
  // Never destroyed: what it holds is memory the process gives back at its
  // end anyway, and code that runs while the process ends may still ask.
  static SourceManager &manager = *new SourceManager;
  return manager;
}

// ---------------------------------------------------------------------------
// Canonical keys

std::string SourceManager::computeCanonicalPath(std::string_view path) {
  // A plain absolute path is its own key; relative paths are appended to the
  // base directory captured once.
  if (isPlainAbsolutePath(path)) return std::string(path);
  if (path.front() == '/') return lexicallyNormalKey(path);
  std::string joined = baseDirectory();
  joined += '/';
  joined += path;
  return lexicallyNormalKey(joined);
}

std::string_view SourceManager::canonicalPathView(std::string_view path) {
  if (path.empty()) return {};

  // This thread's cache, emptied when the generation moved.
  ManagerThreadCaches &caches = managerThreadCaches;
  const std::uint64_t generation = generation_.load();
  if (caches.keyStamp != generation) {
    caches.keys.clear();
    caches.keyStamp = generation;
  }
  if (const auto hit = caches.keys.find(path); hit != caches.keys.end()) return hit->second;

  // The shared map.
  const auto remember = [&caches, path](const std::string &key) -> std::string_view {
    return caches.keys.try_emplace(std::string(path), key).first->second;
  };
  {
    std::shared_lock lock(pathLock_);
    if (const auto hit = canonicalPaths_.find(path); hit != canonicalPaths_.end()) return remember(hit->second);
  }

  // One computation per input text: its stripe, then look again.
  std::lock_guard stripe(canonicalStripes_[fnv1a64(path) & (kStripeCount - 1)]);
  {
    std::shared_lock lock(pathLock_);
    if (const auto hit = canonicalPaths_.find(path); hit != canonicalPaths_.end()) return remember(hit->second);
  }
  std::string key = computeCanonicalPath(path);

  // Publish; a value already present wins.
  std::unique_lock lock(pathLock_);
  const auto stored = canonicalPaths_.try_emplace(std::string(path), std::move(key)).first;
  return remember(stored->second);
}

std::string SourceManager::canonicalPath(std::string_view path) { return std::string(canonicalPathView(path)); }

std::string SourceManager::canonicalPathOf(const fs::path &path) {
  if (path.empty()) return {};
  return canonicalPath(path.native());
}

// ---------------------------------------------------------------------------
// Entries

SourceManager::CachedEntry *SourceManager::cachedEntry(std::string_view path) {
  const std::string_view key = canonicalPathView(path);
  if (key.empty()) return nullptr;

  ManagerThreadCaches &caches = managerThreadCaches;
  const std::uint64_t generation = generation_.load(std::memory_order_acquire);
  if (caches.entryStamp != generation) {
    caches.entries.clear();
    caches.entryStamp = generation;
  }
  if (const auto hit = caches.entries.find(key); hit != caches.entries.end()) return &hit->second;

  const auto remember = [&caches, key](const std::shared_ptr<Entry> &entry) {
    CachedEntry &cached = caches.entries.try_emplace(std::string(key)).first->second;
    cached.entry = entry;
    return &cached;
  };
  {
    std::shared_lock lock(entryLock_);
    if (const auto hit = entries_.find(key); hit != entries_.end()) return remember(hit->second);
  }
  // Entries are created without touching the disk; one already present wins.
  auto created = std::make_shared<Entry>(std::string(key));
  std::unique_lock lock(entryLock_);
  const auto stored = entries_.try_emplace(created->key, std::move(created)).first;
  return remember(stored->second);
}

std::shared_ptr<SourceManager::Entry> SourceManager::findOrCreateEntry(std::string_view path) {
  const CachedEntry *cached = cachedEntry(path);
  return cached ? cached->entry : nullptr;
}

// ---------------------------------------------------------------------------
// Snapshots

std::shared_ptr<const SourceContents> SourceManager::readContents(std::string_view path) {
  CachedEntry *cached = cachedEntry(path);
  if (!cached) return nullptr;
  Entry &entry = *cached->entry;
  if (const auto &snapshot = memoisedSnapshot(cached->contents, entry.contentsSnapshot, entry.contentsVersion))
    return snapshot->contents;

  std::lock_guard lock(entry.contentsMutex);
  auto snapshot = entry.contentsSnapshot.load();
  if (!snapshot) {
    auto fresh = std::make_shared<Entry::ContentsSnapshot>();
    std::string bytes;
    platform::FileStat read;
    const std::uint64_t statusVersion = entry.statusVersion.load();
    if (platform::readFileBytes(entry.path, bytes, read)) {
      fresh->contents = makeSourceContents(std::move(bytes));
      // The open file's status is the one a status query would give: an
      // entry that has none yet, and was not changed while the file was
      // read, takes it and asks the file system no more.
      std::lock_guard statusLock(entry.statusMutex);
      if (entry.statusVersion.load() == statusVersion && !entry.statusSnapshot.load()) {
        StatusSnapshot status;
        status.exists = true;
        status.isRegularFile = read.isRegularFile;
        status.isDirectory = read.isDirectory;
        status.writeTimeKnown = true;
        status.writeTime = read.writeTime;
        status.size = read.size;
        publish(entry.statusSnapshot, entry.statusVersion, std::make_shared<const StatusSnapshot>(status));
      }
    }
    snapshot = std::move(fresh);
    publish(entry.contentsSnapshot, entry.contentsVersion, snapshot);
  }
  return snapshot->contents;
}

std::shared_ptr<const SourceContents> SourceManager::readContentsAtPath(const fs::path &path) {
  if (path.empty()) return nullptr;
  return readContents(path.native());
}

namespace {

SourceManager::StatusSnapshot queryStatus(const fs::path &path) {
  SourceManager::StatusSnapshot snapshot;
  platform::FileStat info;
  if (!platform::statFile(path, info)) return snapshot;
  snapshot.exists = true;
  snapshot.isRegularFile = info.isRegularFile;
  snapshot.isDirectory = info.isDirectory;
  snapshot.writeTimeKnown = true;
  snapshot.writeTime = info.writeTime;
  snapshot.size = info.size;
  return snapshot;
}

} // namespace

SourceManager::StatusSnapshot SourceManager::status(std::string_view path) {
  CachedEntry *cached = cachedEntry(path);
  if (!cached) return {};
  Entry &entry = *cached->entry;
  if (const auto &snapshot = memoisedSnapshot(cached->status, entry.statusSnapshot, entry.statusVersion))
    return *snapshot;

  std::lock_guard lock(entry.statusMutex);
  auto snapshot = entry.statusSnapshot.load();
  if (!snapshot) {
    // One status query gives the time as well: a later lastWriteTime asks
    // the file system nothing more.
    snapshot = std::make_shared<const StatusSnapshot>(queryStatus(entry.path));
    publish(entry.statusSnapshot, entry.statusVersion, snapshot);
  }
  return *snapshot;
}

SourceManager::StatusSnapshot SourceManager::statusOf(const fs::path &path) {
  if (path.empty()) return {};
  return status(path.native());
}

bool SourceManager::lastWriteTime(std::string_view path, std::int64_t &time) {
  CachedEntry *cached = cachedEntry(path);
  if (!cached) return false;
  Entry &entry = *cached->entry;

  // A published snapshot answers without a lock.
  const auto answered = [&time](const StatusSnapshot *snapshot, bool &result) {
    if (!snapshot) return false;
    if (snapshot->writeTimeKnown) {
      time = snapshot->writeTime;
      result = true;
      return true;
    }
    if (!snapshot->exists) {
      result = false;
      return true;
    }
    return false;
  };
  bool result = false;
  if (answered(memoisedSnapshot(cached->status, entry.statusSnapshot, entry.statusVersion).get(), result))
    return result;

  // Under the mutex, again.
  std::lock_guard lock(entry.statusMutex);
  const auto published = entry.statusSnapshot.load();
  if (answered(published.get(), result)) return result;

  // The flags: from the snapshot, or from one status query that also gives the time.
  if (!published) {
    const StatusSnapshot fresh = queryStatus(entry.path);
    publish(entry.statusSnapshot, entry.statusVersion, std::make_shared<const StatusSnapshot>(fresh));
    if (!fresh.writeTimeKnown) return false;
    time = fresh.writeTime;
    return true;
  }

  // The file exists but its time was not read yet: read it now. A failure
  // publishes nothing, so the next call asks again.
  platform::FileStat info;
  if (!platform::statFile(entry.path, info)) return false;
  StatusSnapshot timed = *published;
  timed.writeTimeKnown = true;
  timed.writeTime = info.writeTime;
  timed.size = info.size;
  publish(entry.statusSnapshot, entry.statusVersion, std::make_shared<const StatusSnapshot>(timed));
  time = info.writeTime;
  return true;
}

bool SourceManager::lastWriteTimeOf(const fs::path &path, std::int64_t &time) {
  if (path.empty()) return false;
  return lastWriteTime(path.native(), time);
}

std::shared_ptr<const SourceDeclarationMetadata> SourceManager::declarationMetadata(std::string_view path,
                                                                                    const MetadataFactory &factory) {
  CachedEntry *cached = cachedEntry(path);
  if (!cached || !factory) return nullptr;
  Entry &entry = *cached->entry;
  if (const auto &snapshot = memoisedSnapshot(cached->metadata, entry.metadataSnapshot, entry.metadataVersion))
    return snapshot;

  std::lock_guard lock(entry.metadataMutex);
  auto snapshot = entry.metadataSnapshot.load();
  if (!snapshot) {
    // An exception of the factory leaves the snapshot unpublished.
    snapshot = std::make_shared<const SourceDeclarationMetadata>(factory());
    publish(entry.metadataSnapshot, entry.metadataVersion, snapshot);
  }
  return snapshot;
}

// ---------------------------------------------------------------------------
// Changes reported by the program

void SourceManager::invalidateEntry(std::string_view path) {
  CachedEntry *cached = cachedEntry(path);
  if (!cached) return;
  Entry &entry = *cached->entry;
  {
    std::lock_guard lock(entry.statusMutex);
    publish(entry.statusSnapshot, entry.statusVersion, nullptr);
  }
  {
    std::lock_guard lock(entry.contentsMutex);
    publish(entry.contentsSnapshot, entry.contentsVersion, nullptr);
  }
  std::lock_guard lock(entry.metadataMutex);
  publish(entry.metadataSnapshot, entry.metadataVersion, nullptr);
  advanceSourceTextGeneration();
}

void SourceManager::invalidatePath(const fs::path &path) {
  if (path.empty()) return;
  CachedEntry *cached = cachedEntry(path.native());
  if (!cached) return;
  Entry &entry = *cached->entry;
  std::lock_guard lock(entry.metadataMutex);
  publish(entry.metadataSnapshot, entry.metadataVersion, nullptr);
}

void SourceManager::noteFileWrittenKey(std::string_view path, bool exists, bool isRegularFile, bool isDirectory) {
  CachedEntry *cached = cachedEntry(path);
  if (!cached) return;
  Entry &entry = *cached->entry;

  // The reported facts replace the status; the time is read again when asked.
  {
    StatusSnapshot noted;
    noted.exists = exists;
    noted.isRegularFile = isRegularFile;
    noted.isDirectory = isDirectory;
    std::lock_guard lock(entry.statusMutex);
    publish(entry.statusSnapshot, entry.statusVersion, std::make_shared<const StatusSnapshot>(noted));
  }
  if (!exists) return;

  // A failed read is forgotten so that the next read tries again; text
  // read successfully stays.
  std::lock_guard lock(entry.contentsMutex);
  const auto snapshot = entry.contentsSnapshot.load();
  if (snapshot && !snapshot->contents) publish(entry.contentsSnapshot, entry.contentsVersion, nullptr);
}

void SourceManager::noteFileWritten(const fs::path &path, bool exists, bool isRegularFile, bool isDirectory) {
  if (path.empty()) return;
  noteFileWrittenKey(path.native(), exists, isRegularFile, isDirectory);
}

void SourceManager::clearCaches() {
  {
    std::unique_lock lock(entryLock_);
    entries_.clear();
    generation_.fetch_add(1, std::memory_order_acq_rel);
  }
  advanceSourceTextGeneration();
  std::unique_lock lock(pathLock_);
  canonicalPaths_.clear();
}

std::vector<std::string> SourceManager::keysChangedOnDisk(const std::function<bool(const std::string &key)> &skip,
                                                          const TextComparer &textDiffers) {
  std::vector<std::shared_ptr<Entry>> held;
  {
    std::shared_lock lock(entryLock_);
    held.reserve(entries_.size());
    for (const auto &[key, entry] : entries_) held.push_back(entry);
  }
  std::vector<std::string> changed;
  for (const std::shared_ptr<Entry> &entry : held) {
    const auto status = entry->statusSnapshot.load();
    const auto contents = entry->contentsSnapshot.load();
    if (!status && !contents) continue;
    if (skip && skip(entry->key)) continue;
    platform::FileStat now;
    const bool exists = platform::statFile(entry->path, now);
    bool differs = false;
    if (status) {
      differs = status->exists != exists;
      if (!differs && exists) {
        differs = status->isRegularFile != now.isRegularFile || status->isDirectory != now.isDirectory ||
                  (status->writeTimeKnown && (status->writeTime != now.writeTime || status->size != now.size));
      }
    }
    // A text read without a status of its own still needs its file.
    if (!differs && contents && contents->contents && !exists) differs = true;
    // The same time and size: only the bytes tell.
    if (!differs && textDiffers && contents && contents->contents && exists && now.isRegularFile)
      differs = textDiffers(entry->key, *contents->contents);
    if (differs) changed.push_back(entry->key);
  }
  return changed;
}

std::int64_t comparableWriteTime(std::int64_t time) {
  // Ahead means ahead of the fine clock: a file written a moment ago may carry
  // a later time than the coarse clock reads.
  if (time <= platform::latestFileTime()) return time;
  static const std::int64_t firstInstant = platform::fileTimeBetweenWrites();
  return firstInstant;
}

} // namespace zolv::compiler
